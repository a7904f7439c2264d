#pragma once

#include "client/shell/LinkedView.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <deque>

class LoginView;
class PageFade;
class QPushButton;

// The set-up wizard and login window: one window whose page host `viewTemplate` shows one page
// at a time. The pages and the links between them come from WizardPages; pages change through
// movePage, which follows a link of the page on screen with a cross-fade. The close button's
// action is connected by the launch; the title bar's close button runs it.
class WizardWindow : public QWidget {
    Q_OBJECT
public:
    explicit WizardWindow(QWidget* parent = nullptr);

    QWidget* viewTemplate() const { return viewTemplate_; }
    QPushButton* closeButton() const { return closeButton_; }
    // Leaves Change Preferences as it was: shown over the set-up pages while the preferences
    // are open (the pages' own buttons only go on or back).
    QPushButton* preferencesCancelButton() const { return preferencesCancel_; }
    void setPreferencesCancelShown(bool shown);
    LoginView* loginScreen() const;

    // The page named after that outlet, or null.
    LinkedView* page(const QString& outletName) const;
    QList<LinkedView*> pages() const;

    // Makes `page` a page of the host (hidden until a move shows it).
    void addPage(LinkedView* page);
    // Shows `page` in the host, hiding every other page (the first page of a start); moves
    // asked for before are finished first.
    void showPage(QWidget* page);
    // The page on screen, or null. During a fade it is the page the move leads to.
    LinkedView* currentPage() const;

    // Replaces the page `fromPage` by the page its link `linkName` names, cross-fading over
    // `seconds` (0 swaps at once). A move asked for while a fade is half done waits for it. When
    // its turn comes, `fromPage` must be the page on screen and the link must name a page;
    // otherwise the move is logged and changes nothing. Main thread.
    void movePage(const QString& fromPage, const QString& linkName, double seconds);
    bool isFading() const;
    // The running fade's duration in milliseconds.
    int fadeDurationMs() const;
    // Ends a running fade and every move waiting behind it at once (tests do not wait for the
    // real durations).
    void finishMovesNow();

protected:
    void closeEvent(QCloseEvent* event) override;

signals:
    // A move has replaced `from` by `to` (emitted when the pages swap, before the fade).
    void pageMoved(const QString& from, const QString& to);

private:
    struct Move {
        QString fromPage;
        QString linkName;
        double seconds;
    };
    void runMoves();
    void showPreferencesCancel();
    void keepFocusOn(QWidget* page);
    // False when the move was refused.
    bool runMove(const Move& move);

    QWidget* viewTemplate_;
    QPushButton* closeButton_;
    QPushButton* preferencesCancel_ = nullptr;
    bool preferencesCancelShown_ = false;
    PageFade* fade_;
    std::deque<Move> pendingMoves_;
    bool closingByButton_ = false;
};
