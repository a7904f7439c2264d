#pragma once

#include <QString>

class QWidget;

// The animation a page host runs when one page replaces another: a push whose subtype is the
// fade, over a duration in seconds. It is kept on the host itself (dynamic properties
// "subviewsTransitionType", "subviewsTransitionSubtype", "subviewsTransitionDuration"), as the
// host's animation for its pages, so every page move reads it from there.
struct PageTransition {
    static constexpr const char* kPush = "push";
    static constexpr const char* kFade = "fade";

    QString type;
    QString subtype;
    double duration = 0.0;

    bool isSet() const { return !type.isEmpty(); }

    // Makes this the host's animation for its pages.
    void attachTo(QWidget* host) const;
    // The animation attached to the host; not set when none was.
    static PageTransition of(const QWidget* host);
};
