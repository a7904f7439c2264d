#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Spoken announcements for screen-reader users. Each announcement is sent to assistive
// technology as an event on the element that has the focus (Qt 6.4 has no announcement event,
// so the element's accessible description carries the text and an alert event is raised on it)
// and is always passed to the recorder, so tests can check what would have been spoken.
class Announcer {
public:
    // The priority the client uses for every announcement ("high").
    static constexpr int kHighPriority = 90;

    struct Announcement {
        QString text; // after the look-up in the localised strings
        int priority = kHighPriority;
        QString element; // objectName of the element it was sent on ("" for none)
    };
    using Recorder = std::function<void(const Announcement&)>;

    // Announces `text` (looked up in the localised strings, the text itself when there is no
    // translation) on `element`. Main thread; from another thread it is handed there first.
    static void announce(QWidget* element, const QString& text, int priority = kHighPriority);
    // Announces later on the main thread, on the element `focus` gives at that moment; returns
    // at once.
    static void announceLater(int milliseconds, std::function<QWidget*()> focus,
                              const QString& text, int priority = kHighPriority);
    // The focused element of a window: its focus widget, else the window itself.
    static QWidget* focusedElement(QWidget* window);

    // Called on the main thread with every announcement; an empty function removes it.
    static void setRecorder(Recorder recorder);
    // Replaces every delay of announceLater (tests); a negative value restores the real ones.
    static void setDelayOverrideForTesting(int milliseconds);
};
