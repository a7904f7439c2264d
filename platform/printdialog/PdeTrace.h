#pragma once

#include <QDebug>

// Entry and exit lines of an operation, "<Class>:: <operation>: starts" / ": ends". The print
// dialog pieces keep their own small tracer so that plug-in modules do not pull in the client's
// platform layer.
class PdeTrace {
public:
    PdeTrace(const char* className, const char* operation)
        : className_(className), operation_(operation) {
        qInfo().noquote().nospace() << className_ << ":: " << operation_ << ": starts";
    }
    ~PdeTrace() { qInfo().noquote().nospace() << className_ << ":: " << operation_ << ": ends"; }
    PdeTrace(const PdeTrace&) = delete;
    PdeTrace& operator=(const PdeTrace&) = delete;

private:
    const char* className_;
    const char* operation_;
};

#define PDE_TRACE(cls, op) const PdeTrace pdeTraceScope_(cls, op)
