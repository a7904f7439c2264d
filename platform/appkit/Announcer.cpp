/*
 * Sends spoken announcements to assistive technology on the main thread. announce() looks the text
 * up in the localised strings, writes it into the target widget's accessible description, raises a
 * description-changed and an alert event on it, and hands the result to the recorder.
 * announceLater() schedules announce() after a delay that tests may replace, and asks for the
 * target only when the delay is over.
 */
#include "platform/appkit/Announcer.h"

#include "platform/foundation/Guarded.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QCoreApplication>

#include <atomic>

namespace {

Guarded<Announcer::Recorder>& recorderSlot() {
    static Guarded<Announcer::Recorder> slot;
    return slot;
}

std::atomic<int> delayOverride{-1};

} // namespace

void Announcer::announce(QWidget* element, const QString& text, int priority) {
    // A QPointer reads as null if the widget is deleted before the closure runs; the announcement
    // then still reaches the recorder, with an empty element name.
    QPointer<QWidget> target(element);
    MainThread::run([target, text, priority] {
        const QString spoken =
            QCoreApplication::translate("Localizable", text.toUtf8().constData());
        Logger::log(QStringLiteral("Announcer:: announce: %1").arg(spoken));
        // Events are raised only when a screen reader listens and a target is alive; the recorder
        // below is called in every case.
        if (target != nullptr && QAccessible::isActive()) {
            target->setAccessibleDescription(spoken);
            QAccessibleEvent changed(target.data(), QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
            QAccessibleEvent alert(target.data(), QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
        if (const Recorder recorder = recorderSlot().get()) {
            recorder({spoken, priority, target != nullptr ? target->objectName() : QString()});
        }
    });
}

void Announcer::announceLater(int milliseconds, std::function<QWidget*()> focus,
                              const QString& text, int priority) {
    // The override is read when scheduling, not when firing; -1, its start value, or any negative
    // value keeps the caller's delay, while 0 fires on the next turn.
    const int overridden = delayOverride.load();
    MainThread::postDelayed(overridden >= 0 ? overridden : milliseconds,
                            [focus = std::move(focus), text, priority] {
                                // The focus function runs only when the delay is over, so the
                                // announcement lands on whatever has the focus then; an empty
                                // function announces on no element.
                                announce(focus ? focus() : nullptr, text, priority);
                            });
}

QWidget* Announcer::focusedElement(QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    QWidget* focused = window->focusWidget();
    return focused != nullptr ? focused : window;
}

void Announcer::setRecorder(Recorder recorder) {
    recorderSlot().set(std::move(recorder));
}

void Announcer::setDelayOverrideForTesting(int milliseconds) {
    delayOverride = milliseconds;
}
