#pragma once

#include <QString>

// The copies of the client's files that go to support, made the one way for every road that
// sends them (the client's "Submit Crash Report" and the support utility's archives): what
// support needs to see, without anything that signs a student in or prints her jobs.
class SupportCopies {
public:
    // A copy of the job store at `target` (replaced) in which every value of the job owners but
    // those that name the job and its account (uuid, kind, user name and id, time) is blanked,
    // as is every release code of the jobs and of their recorded steps; the copy is then
    // rewritten whole, so nothing blanked stays in its free pages. The store is read as a
    // consistent whole, waiting up to `busyTimeoutMs` for another process that holds it. False,
    // with the reason in `why` and no file at `target`, when no such copy could be made.
    static bool storeCopy(const QString& source, const QString& target, QString* why,
                          int busyTimeoutMs = 15000);
    // A copy of the archived settings ("Quor.bin", or any property list) at `target` (replaced)
    // without any "PasswordVal" (a provisioning password copied into it). False, with the
    // reason in `why` and no file at `target`, when the file is no property list.
    static bool settingsCopy(const QString& source, const QString& target, QString* why);
};
