#pragma once

#include <QString>

// Writes "<Class>:: <operation>: starts" when made and "<Class>:: <operation>: ends" when it
// goes out of scope, the tracing pair every operation of the client leaves in its log.
class ScopedTrace {
public:
    ScopedTrace(const char* className, const char* operation);
    ~ScopedTrace();
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

    // Logs "<Class>:: <operation>: <message>", the form of the lines between the pair.
    void log(const QString& message) const;

private:
    QString prefix_;
};
