#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// A read handle on one spooled job. Only a regular file is opened, and a link in the last
// path element is not followed, so a job path can never make a reader block on a pipe or read
// through a planted link. The handle closes itself.
class SpoolFile {
public:
    SpoolFile() = default;
    explicit SpoolFile(const QString& path);
    ~SpoolFile();
    SpoolFile(SpoolFile&& other) noexcept;
    SpoolFile& operator=(SpoolFile&& other) noexcept;
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The system's reason when the file could not be opened.
    QString errorText() const { return error_; }

    // Length of the file in bytes (0 when not open).
    std::int64_t size() const;

    // Reads up to `length` bytes from `offset` (fewer at the end of the file). Returns the number
    // of bytes read, or -1 on a read error.
    std::int64_t readAt(std::int64_t offset, char* buffer, std::size_t length) const;

    // Tells the system the file is about to be read front to back.
    void adviseSequential() const;

private:
    void close();

    int fd_ = -1;
    QString error_;
};
