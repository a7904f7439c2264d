#pragma once

#include <QString>

#include <cstdint>

class SoapReply;

// The reportError call that the last tries of a failing service call send: the current
// service endpoint, the low 32 bits of the job's file id and "Program Version <version>: Error
// <reason>". Not waited for; its reply only writes a log line.
class ServiceErrorReport {
public:
    static void send(const QString& reason);
    // The same report about another file id than the job in flight's (a job given up).
    static void send(std::int64_t fileId, const QString& reason);
    static void reportErrorHandler(const SoapReply& reply);
};
