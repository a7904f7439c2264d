#pragma once

#include "platform/foundation/Guarded.h"

#include <QString>

// A "yes"/"no" text flag. A flag never set holds a null text and behaves like "no", because
// tests compare with "yes" (or, where said, with "no") by value.
class TextFlag : public Guarded<QString> {
public:
    using Guarded<QString>::operator=;
    bool isYes() const { return get() == QLatin1String("yes"); }
    bool isNo() const { return get() == QLatin1String("no"); }
    void setYes() { set(QStringLiteral("yes")); }
    void setNo() { set(QStringLiteral("no")); }
};
