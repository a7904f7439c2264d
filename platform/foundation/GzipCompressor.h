#pragma once

#include <QString>

#include <cstdint>

// gzip (RFC 1952) of one file into another, streamed through zlib in fixed-size pieces so a
// large print job never sits in memory whole. The target appears only once it is complete:
// the data goes to a temporary file beside it that is renamed at the end, so a failure never
// leaves a truncated target behind.
class GzipCompressor {
public:
    GzipCompressor();

    // Verbose lines (source, target, sizes) go to the client's log.
    void setVerboseLogging(bool on) { verbose_ = on; }
    // zlib level 1..9; 6 is the level of the gzip tool's default.
    void setLevel(int level) { level_ = level; }

    // True when the target holds the complete gzip of the source.
    bool compressFile(const QString& sourcePath, const QString& targetPath);

    // Why the last compressFile failed (empty after a success).
    QString lastErrorText() const { return lastErrorText_; }
    std::uint64_t lastInputSize() const { return lastInputSize_; }
    std::uint64_t lastOutputSize() const { return lastOutputSize_; }

    // The bytes a gzip stream stands for (tests and the benchmark); empty with *ok false when
    // the data is not one complete gzip stream.
    static QByteArray gunzip(const QByteArray& data, bool* ok = nullptr);

private:
    bool fail(const QString& why);

    bool verbose_ = false;
    int level_ = 6;
    QString lastErrorText_;
    std::uint64_t lastInputSize_ = 0;
    std::uint64_t lastOutputSize_ = 0;
};
