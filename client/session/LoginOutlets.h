#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <initializer_list>

class ProgressIndicator;

// The login window's controls, found by outlet name (the widget's objectName) below the wizard
// window. Every operation does nothing for a name that is not there, so a controller without a
// window (a spare one) changes nothing. Main thread only.
class LoginOutlets {
public:
    explicit LoginOutlets(QWidget* window) : window_(window) {}

    QWidget* window() const { return window_; }
    QWidget* get(const QString& name) const;
    template <typename T> T* as(const QString& name) const { return qobject_cast<T*>(get(name)); }

    void show(std::initializer_list<const char*> names);
    void hide(std::initializer_list<const char*> names);
    void setHidden(const char* name, bool hidden);
    void enable(std::initializer_list<const char*> names);
    void disable(std::initializer_list<const char*> names);

    // Text of a label, field or button.
    QString text(const char* name) const;
    void setText(const char* name, const QString& text);
    void empty(std::initializer_list<const char*> names);

    // x origin of the control's frame; -1 when it is not there.
    int x(const char* name) const;
    void setX(const char* name, int x);
    // Moves x by `delta`.
    void moveX(const char* name, int delta);
    // Guest shift: 100 points left when guest printing is offered (`guest` 1) and the control
    // stands right of 170, 100 points right when it is not (0) and the control stands left of
    // 120; so a control never moves twice in one direction.
    void guestShift(const char* name, int guest);
    // Right shift: 100 points right when the control stands left of 120.
    void rightShift(const char* name);
    // Directory-sign-in shift: 100 points right, unless it already stands right of 220 (from
    // an earlier shift), so a layout drawn again does not push it further each time.
    void directoryShift(const char* name);

    ProgressIndicator* progress(const char* name) const;
    // Shown, indeterminate and animating.
    void startSpinner(const char* name);
    // Stopped and hidden.
    void stopSpinner(const char* name);

    // Makes the control the first responder of its window.
    void focus(const char* name);
    // Sets each control's next key view to the following one and, when `closed`, the last
    // back to the first (dynamic property "nextKeyView"; the tab order follows it).
    void keyViewLoop(const QStringList& names, bool closed = true);

    // Places the lab hold's sentence and its Cancel where the page's layout leaves them room:
    // over the school's web page, in the top row left of Exit and help, above the page's
    // address; over the form, right of the logo and clear of it, Cancel under the sentence.
    void placeLabHold();

    // The groups of the layouts.
    static const std::initializer_list<const char*> kCredentialFields;
    static const std::initializer_list<const char*> kCredentialControls;
    static const std::initializer_list<const char*> kWebControls;
    static const std::initializer_list<const char*> kFederatedAccountControls;
    static const std::initializer_list<const char*> kInternalAccountControls;

    // Federated account controls shown and the internal ones hidden, or the reverse.
    void showFederatedAccountControls();
    void showInternalAccountControls();

private:
    QWidget* window_;
};
