/*
 * Keeps each thread's innermost quiet section in a thread-local pointer, and the messages of the
 * last finished section of each name in a shared map under a mutex. pass() compares each message,
 * by position, with the previous run's messages and returns the lines to write now.
 */
#include "platform/foundation/LogQuietSection.h"

#include <QHash>

#include <mutex>

namespace {

std::mutex& sectionsMutex() {
    static std::mutex mutex;
    return mutex;
}

// The messages of the last quiet section of each name.
QHash<QString, QStringList>& lastSections() {
    static QHash<QString, QStringList> sections;
    return sections;
}

// Sections nest: each one saves the section it replaced in outer_ and restores it on destruction,
// so a section must end on the thread that opened it.
thread_local LogQuietSection* currentSection = nullptr;

} // namespace

LogQuietSection::LogQuietSection(const QString& name) : name_(name), outer_(currentSection) {
    {
        std::lock_guard lock(sectionsMutex());
        previous_ = lastSections().value(name_);
    }
    currentSection = this;
}

LogQuietSection::~LogQuietSection() {
    currentSection = outer_;
    // Lines still kept back repeated the last section's: they are dropped.
    std::lock_guard lock(sectionsMutex());
    // Stores every message of this run, written or kept back, as the reference for the next
    // section of this name.
    lastSections().insert(name_, messages_);
}

QStringList LogQuietSection::pass(const QString& message, const QString& line) {
    LogQuietSection* section = currentSection;
    if (section == nullptr) {
        return {line};
    }
    const qsizetype at = section->messages_.size();
    section->messages_.append(message);
    if (section->writing_) {
        return {line};
    }
    // Example: the last run logged "a","b". This run logs "a", which is kept back; then "c"
    // differs, so pass returns the lines for "a" and "c".
    if (at < section->previous_.size() && section->previous_.at(at) == message) {
        section->keptLines_.append(line);
        return {};
    }
    section->writing_ = true;
    QStringList lines = std::move(section->keptLines_);
    section->keptLines_.clear();
    lines.append(line);
    return lines;
}
