#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>

// A page of the wizard window. Its links name the pages it leads to; which page each link names
// is the wizard's page graph (WizardPages), and every page move follows one link of the page on
// screen. A page is the size of the window's page host and names itself after its outlet.
class LinkedView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 420;

    explicit LinkedView(const QString& outletName, QWidget* parent = nullptr);

    // The link names, in the order of the accessors below.
    static const QStringList& linkNames();

    LinkedView* previousView() const { return links_[0]; }
    LinkedView* nextView() const { return links_[1]; }
    LinkedView* subview() const { return links_[2]; }
    LinkedView* subNextview() const { return links_[3]; }
    LinkedView* subPrevview() const { return links_[4]; }
    LinkedView* goFeedBackView() const { return links_[5]; }
    void setPreviousView(LinkedView* page) { links_[0] = page; }
    void setNextView(LinkedView* page) { links_[1] = page; }
    void setSubview(LinkedView* page) { links_[2] = page; }
    void setSubNextview(LinkedView* page) { links_[3] = page; }
    void setSubPrevview(LinkedView* page) { links_[4] = page; }
    void setGoFeedBackView(LinkedView* page) { links_[5] = page; }

    // The page a link names, by the link's name; null for an unknown or unset link.
    LinkedView* link(const QString& linkName) const;
    // False for an unknown link name.
    bool setLink(const QString& linkName, LinkedView* page);

    // The page drawn into a picture (for the fade of a move). Such a drawing is no showing of
    // the page: it sets no focus and reports nothing.
    QPixmap snapshot();
    bool isSnapshotting() const { return snapshotting_; }

protected:
    // A paint that covers the whole page is a drawing of the page, as opposed to a repaint of
    // the strip behind one of its controls; the pages report their screen views on those.
    bool isWholePageDrawing(const QPaintEvent* event) const;
    // Sends the analytics screen view of the page, through a spare application controller.
    static void reportScreenView(const QString& screenName);
    // Sets the keys in the preference plist and refreshes its archived copy. A write that fails
    // is logged and told to the user with the "Access denied" alert; false then.
    static bool storeSettings(const QVariantMap& values);
    // What a page does when it has been drawn: on a whole-page drawing, the first one while its
    // focus flag is 0 raises the flag and gives `mainControl` the keyboard focus; every one
    // reports the screen view.
    void pageDrawn(const QPaintEvent* event, const QString& screenName,
                   std::atomic<std::int32_t>* focusFlag = nullptr, QWidget* mainControl = nullptr);

private:
    std::array<QPointer<LinkedView>, 6> links_;
    bool snapshotting_ = false;
};
