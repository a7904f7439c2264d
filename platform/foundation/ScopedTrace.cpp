/*
 * Builds the "<Class>:: <operation>: " prefix once and prepends it to every line sent to Logger.
 */
#include "platform/foundation/ScopedTrace.h"

#include "platform/foundation/Logger.h"

ScopedTrace::ScopedTrace(const char* className, const char* operation)
    : prefix_(QStringLiteral("%1:: %2: ")
                  .arg(QString::fromUtf8(className), QString::fromUtf8(operation))) {
    Logger::log(prefix_ + QStringLiteral("starts"));
}

// Runs at scope exit, including stack unwinding.
ScopedTrace::~ScopedTrace() {
    Logger::log(prefix_ + QStringLiteral("ends"));
}

void ScopedTrace::log(const QString& message) const {
    Logger::log(prefix_ + message);
}
