#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// gzip (RFC 1952) of one file into another, streamed through zlib in fixed-size pieces so a
// large print job never sits in memory whole. The target appears only once it is complete:
// the data goes to a temporary file beside it that is renamed at the end, so a failure never
// leaves a truncated target behind.
//
// A large file is cut into blocks that the cores deflate at once, each primed with the 32 KiB
// before it so matches still reach across the cut; the blocks are joined at byte boundaries
// (sync flushes) into one ordinary gzip member, whose CRC is combined from the blocks' own.
// Any gunzip reads it; only the compressed bytes differ from a serial run, by a few bytes per
// block.
class GzipCompressor {
public:
    GzipCompressor();

    // Verbose lines (source, target, sizes) go to the client's log.
    void setVerboseLogging(bool on) { verbose_ = on; }
    // zlib level 1..9; 6 is the level of the gzip tool's default.
    void setLevel(int level) { level_ = level; }
    // Threads for a large file; 0 (the default) means every core the process may use, 1 keeps
    // the whole file on the calling thread.
    void setThreads(unsigned threads) { threads_ = threads; }
    // Tests move the threshold to reach the parallel path with small files.
    void setParallelThreshold(std::uint64_t bytes) { parallelThreshold_ = bytes; }

    // Files smaller than this stay on the calling thread by default: starting threads would
    // cost more than they save. The block size of the parallel path.
    static constexpr std::uint64_t kParallelThreshold = 4ULL * 1024 * 1024;
    static constexpr std::size_t kBlockSize = 1024 * 1024;

    // True when the target holds the complete gzip of the source.
    bool compressFile(const QString& sourcePath, const QString& targetPath);

    // Why the last compressFile failed (empty after a success).
    QString lastErrorText() const { return lastErrorText_; }
    // The last compressFile failed because the disk (or the user's quota) is full.
    bool lastErrorWasDiskFull() const;
    std::uint64_t lastInputSize() const { return lastInputSize_; }
    std::uint64_t lastOutputSize() const { return lastOutputSize_; }

    // The bytes a gzip stream stands for (tests and the benchmark); empty with *ok false when
    // the data is not one complete gzip stream.
    static QByteArray gunzip(const QByteArray& data, bool* ok = nullptr);

private:
    bool fail(const QString& why);
    // Both write the whole member to out (header, deflate data, trailer).
    bool compressSerial(int in, int out, const QString& sourcePath, const QString& targetPath,
                        const QByteArray& name, long mtime);
    bool compressParallel(int in, int out, const QString& sourcePath, const QString& targetPath,
                          const QByteArray& name, long mtime, unsigned threads);

    bool verbose_ = false;
    int level_ = 6;
    unsigned threads_ = 0;
    std::uint64_t parallelThreshold_ = kParallelThreshold;
    QString lastErrorText_;
    int lastErrorNumber_ = 0;
    std::uint64_t lastInputSize_ = 0;
    std::uint64_t lastOutputSize_ = 0;
};
