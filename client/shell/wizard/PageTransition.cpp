/*
 * Stores a transition as three dynamic properties on the host widget and reads them back, so the
 * setting belongs to the host and not to any single page.
 */
#include "client/shell/wizard/PageTransition.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kTypeProperty = "subviewsTransitionType";
constexpr const char* kSubtypeProperty = "subviewsTransitionSubtype";
constexpr const char* kDurationProperty = "subviewsTransitionDuration";
} // namespace

void PageTransition::attachTo(QWidget* host) const {
    if (host == nullptr) {
        return;
    }
    host->setProperty(kTypeProperty, type);
    host->setProperty(kSubtypeProperty, subtype);
    host->setProperty(kDurationProperty, duration);
}

PageTransition PageTransition::of(const QWidget* host) {
    PageTransition transition;
    if (host == nullptr) {
        return transition;
    }
    // Properties never set come back as invalid variants, which convert to an empty type and
    // subtype and a duration of 0, so isSet() is false.
    transition.type = host->property(kTypeProperty).toString();
    transition.subtype = host->property(kSubtypeProperty).toString();
    transition.duration = host->property(kDurationProperty).toDouble();
    return transition;
}
