#pragma once

#include <QString>

class SoapReply;

// The reportError call that the last tries of a failing service call send: the current
// service endpoint, the low 32 bits of the job's file id and "Program Version <version>: Error
// <reason>". Not waited for; its reply only writes a log line.
class ServiceErrorReport {
public:
    static void send(const QString& reason);
    static void reportErrorHandler(const SoapReply& reply);
};
