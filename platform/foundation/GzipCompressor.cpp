#include "platform/foundation/GzipCompressor.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/WorkerPool.h"

#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

struct DeflateEnd {
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};
struct InflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// The error number behind the last errnoText(), for the failure that quotes it.
thread_local int lastQuotedErrno = 0;

QString errnoText() {
    lastQuotedErrno = errno;
    return QString::fromLocal8Bit(std::strerror(lastQuotedErrno));
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Fills the buffer unless the file ends first; the count read, or -1 on an error.
ssize_t readFull(int fd, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

constexpr std::size_t kWindow = 32 * 1024;

// The last 32 KiB seen so far: the dictionary of the next block.
void keepWindow(std::vector<unsigned char>& window, const std::vector<unsigned char>& input) {
    if (input.size() >= kWindow) {
        window.assign(input.end() - static_cast<std::ptrdiff_t>(kWindow), input.end());
        return;
    }
    window.insert(window.end(), input.begin(), input.end());
    if (window.size() > kWindow) {
        window.erase(window.begin(),
                     window.begin() + static_cast<std::ptrdiff_t>(window.size() - kWindow));
    }
}

struct DeflatedBlock {
    std::vector<unsigned char> output;
    uLong crc = 0;
    std::size_t inputSize = 0;
    bool ok = false;
};

// The raw-deflate stream of one worker thread, made once and reset for each block: making a
// stream allocates and clears some 270 KiB of tables, a cost a 1 MiB block notices.
class BlockDeflater {
public:
    BlockDeflater() = default;
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;
    ~BlockDeflater() { end(); }

    // The stream, fresh for a block at this level; null when zlib cannot make one.
    z_stream* stream(int level) {
        if (ready_ && level_ == level && deflateReset(&stream_) == Z_OK) {
            return &stream_;
        }
        end();
        stream_ = {};
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            return nullptr;
        }
        ready_ = true;
        level_ = level;
        return &stream_;
    }

private:
    void end() {
        if (ready_) {
            deflateEnd(&stream_);
            ready_ = false;
        }
    }

    z_stream stream_{};
    bool ready_ = false;
    int level_ = 0;
};

// Byte buffers handed back after use and taken again: the blocks of a large file need fresh
// megabytes at each block otherwise, and the page faults of new memory cost as much as a
// good part of the deflating.
class BufferPool {
public:
    std::vector<unsigned char> take() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) {
            return {};
        }
        std::vector<unsigned char> buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void give(std::vector<unsigned char>&& buffer) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> free_;
};

// Raw deflate of one block, primed with the bytes before it. A block other than the last ends
// in a sync flush, on a byte boundary, so the next block's data can follow it directly.
DeflatedBlock deflateBlock(const std::vector<unsigned char>& input,
                           const std::vector<unsigned char>& dictionary, bool last, int level,
                           std::vector<unsigned char> output) {
    DeflatedBlock block;
    block.output = std::move(output);
    block.inputSize = input.size();
    block.crc = crc32(crc32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size()));
    thread_local BlockDeflater deflater;
    z_stream* const stream = deflater.stream(level);
    if (stream == nullptr) {
        return block;
    }
    if (!dictionary.empty() && deflateSetDictionary(stream, dictionary.data(),
                                                    static_cast<uInt>(dictionary.size())) != Z_OK) {
        return block;
    }
    // The bound holds for a finishing call; a sync flush may add its 5-byte marker and a
    // little more, and the loop grows the buffer if even that is short.
    block.output.resize(deflateBound(stream, static_cast<uLong>(input.size())) + 64);
    stream->next_in = const_cast<Bytef*>(input.data());
    stream->avail_in = static_cast<uInt>(input.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t produced = 0;
    for (;;) {
        stream->next_out = block.output.data() + produced;
        stream->avail_out = static_cast<uInt>(block.output.size() - produced);
        const int rc = deflate(stream, flush);
        produced = block.output.size() - stream->avail_out;
        if (rc == Z_STREAM_ERROR) {
            return block;
        }
        const bool done = last ? rc == Z_STREAM_END : stream->avail_out != 0;
        if (done) {
            break;
        }
        block.output.resize(block.output.size() * 2);
    }
    block.output.resize(produced);
    block.ok = stream->avail_in == 0;
    return block;
}

} // namespace

GzipCompressor::GzipCompressor() = default;

bool GzipCompressor::fail(const QString& why) {
    lastErrorText_ = why;
    lastErrorNumber_ = lastQuotedErrno;
    lastQuotedErrno = 0;
    if (verbose_) {
        Logger::log(QStringLiteral("GzipCompressor: ") + why);
    }
    return false;
}

bool GzipCompressor::compressFile(const QString& sourcePath, const QString& targetPath) {
    lastErrorText_.clear();
    lastErrorNumber_ = 0;
    lastQuotedErrno = 0;
    lastInputSize_ = 0;
    lastOutputSize_ = 0;
    if (verbose_) {
        Logger::log(QStringLiteral("GzipCompressor: compressing %1 to %2 (level %3)")
                        .arg(sourcePath, targetPath)
                        .arg(level_));
    }
    Fd in(::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        return fail(QStringLiteral("Cannot open %1: %2").arg(sourcePath, errnoText()));
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail(QStringLiteral("%1 is not a regular file").arg(sourcePath));
    }

    const QByteArray target = QFile::encodeName(targetPath);
    QByteArray temporary = target + ".XXXXXX";
    Fd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.valid()) {
        return fail(QStringLiteral("Cannot create %1: %2").arg(targetPath, errnoText()));
    }
    // Removes the temporary file unless it became the target.
    std::unique_ptr<const char, void (*)(const char*)> cleanup(temporary.constData(),
                                                               [](const char* p) { ::unlink(p); });
    ::fchmod(out.get(), 0600);

    // Like the gzip tool: the original name and modification time in the header.
    const QByteArray name = QFileInfo(sourcePath).fileName().toUtf8();
    const unsigned threads = threads_ == 0 ? WorkerPool::availableCores() : threads_;
    const bool parallel =
        threads > 1 && static_cast<std::uint64_t>(info.st_size) >= parallelThreshold_;
    const bool written = parallel
                             ? compressParallel(in.get(), out.get(), sourcePath, targetPath, name,
                                                static_cast<long>(info.st_mtime), threads)
                             : compressSerial(in.get(), out.get(), sourcePath, targetPath, name,
                                              static_cast<long>(info.st_mtime));
    if (!written) {
        return false;
    }

    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        return fail(QStringLiteral("Cannot write %1: %2").arg(targetPath, errnoText()));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        return fail(QStringLiteral("Cannot create %1: %2").arg(targetPath, errnoText()));
    }
    cleanup.release();
    if (verbose_) {
        Logger::log(QStringLiteral("GzipCompressor: %1 bytes in, %2 bytes out%3")
                        .arg(lastInputSize_)
                        .arg(lastOutputSize_)
                        .arg(parallel ? QStringLiteral(" on %1 threads").arg(threads) : QString()));
    }
    return true;
}

bool GzipCompressor::compressSerial(int in, int out, const QString& sourcePath,
                                    const QString& targetPath, const QByteArray& name, long mtime) {
    z_stream stream{};
    if (deflateInit2(&stream, level_, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return fail(QStringLiteral("The compressor could not start"));
    }
    std::unique_ptr<z_stream, DeflateEnd> streamGuard(&stream);
    QByteArray headerName = name;
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(headerName.data());
    header.time = static_cast<uLong>(mtime);
    header.os = 3; // Unix
    deflateSetHeader(&stream, &header);

    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    int flush = Z_NO_FLUSH;
    do {
        const ssize_t n = ::read(in, input.data(), input.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(QStringLiteral("Cannot read %1: %2").arg(sourcePath, errnoText()));
        }
        lastInputSize_ += static_cast<std::uint64_t>(n);
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(n);
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            const int rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) {
                return fail(QStringLiteral("The compressor failed on %1").arg(sourcePath));
            }
            const std::size_t produced = output.size() - stream.avail_out;
            if (!writeAll(out, output.data(), produced)) {
                return fail(QStringLiteral("Cannot write %1: %2").arg(targetPath, errnoText()));
            }
            lastOutputSize_ += produced;
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    return true;
}

bool GzipCompressor::compressParallel(int in, int out, const QString& sourcePath,
                                      const QString& targetPath, const QByteArray& name, long mtime,
                                      unsigned threads) {
    // The header zlib writes for these settings, so both paths start alike.
    std::vector<unsigned char> header{0x1f, 0x8b, 8, 0x08};
    for (int shift = 0; shift < 32; shift += 8) {
        header.push_back(static_cast<unsigned char>((static_cast<unsigned long>(mtime) >> shift)));
    }
    header.push_back(level_ == 9 ? 2 : (level_ < 2 ? 4 : 0));
    header.push_back(3); // Unix
    header.insert(header.end(), name.begin(), name.end());
    header.push_back(0);
    if (!writeAll(out, header.data(), header.size())) {
        return fail(QStringLiteral("Cannot write %1: %2").arg(targetPath, errnoText()));
    }
    lastOutputSize_ += header.size();

    // Declared before the pool, so the workers are gone before the buffers they hand back.
    auto buffers = std::make_shared<BufferPool>();
    WorkerPool pool(threads);
    // Enough blocks ahead that no core waits for the writer, few enough to bound the memory.
    const std::size_t ahead = 2 * static_cast<std::size_t>(pool.size());
    std::deque<std::future<DeflatedBlock>> pending;
    std::vector<unsigned char> dictionary;
    uLong crc = crc32(0, nullptr, 0);
    bool last = false;
    off_t written = static_cast<off_t>(header.size());
    while (!last || !pending.empty()) {
        while (!last && pending.size() < ahead) {
            auto input = std::make_shared<std::vector<unsigned char>>(buffers->take());
            input->resize(kBlockSize);
            const ssize_t got = readFull(in, input->data(), input->size());
            if (got < 0) {
                return fail(QStringLiteral("Cannot read %1: %2").arg(sourcePath, errnoText()));
            }
            input->resize(static_cast<std::size_t>(got));
            lastInputSize_ += static_cast<std::uint64_t>(got);
            // A short block is the last; a file that ends on a block boundary ends with an
            // empty final block.
            last = static_cast<std::size_t>(got) < kBlockSize;
            auto primed = std::make_shared<const std::vector<unsigned char>>(dictionary);
            keepWindow(dictionary, *input);
            auto task = std::make_shared<std::packaged_task<DeflatedBlock()>>(
                [input, primed, last, level = level_, buffers] {
                    DeflatedBlock block =
                        deflateBlock(*input, *primed, last, level, buffers->take());
                    buffers->give(std::move(*input));
                    return block;
                });
            pending.push_back(task->get_future());
            pool.submit([task] { (*task)(); });
        }
        DeflatedBlock block = pending.front().get();
        pending.pop_front();
        if (!block.ok) {
            return fail(QStringLiteral("The compressor failed on %1").arg(sourcePath));
        }
        crc = crc32_combine(crc, block.crc, static_cast<z_off_t>(block.inputSize));
        if (!writeAll(out, block.output.data(), block.output.size())) {
            return fail(QStringLiteral("Cannot write %1: %2").arg(targetPath, errnoText()));
        }
        // The disk starts on each block as it is written, so the closing fsync finds little
        // left to wait for.
        ::sync_file_range(out, written, static_cast<off_t>(block.output.size()),
                          SYNC_FILE_RANGE_WRITE);
        written += static_cast<off_t>(block.output.size());
        lastOutputSize_ += block.output.size();
        buffers->give(std::move(block.output));
    }

    std::array<unsigned char, 8> trailer{};
    const auto size = static_cast<std::uint32_t>(lastInputSize_ & 0xffffffffU);
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<unsigned char>(crc >> (8 * i));
        trailer[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    }
    if (!writeAll(out, trailer.data(), trailer.size())) {
        return fail(QStringLiteral("Cannot write %1: %2").arg(targetPath, errnoText()));
    }
    lastOutputSize_ += trailer.size();
    return true;
}

QByteArray GzipCompressor::gunzip(const QByteArray& data, bool* ok) {
    if (ok) {
        *ok = false;
    }
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        return {};
    }
    std::unique_ptr<z_stream, InflateEnd> guard(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray result;
    std::array<char, 64 * 1024> buffer{};
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            return {};
        }
        result.append(buffer.data(), static_cast<qsizetype>(buffer.size() - stream.avail_out));
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            return {}; // truncated
        }
    }
    if (ok) {
        *ok = stream.avail_in == 0;
    }
    return stream.avail_in == 0 ? result : QByteArray();
}

bool GzipCompressor::lastErrorWasDiskFull() const {
    return lastErrorNumber_ == ENOSPC || lastErrorNumber_ == EDQUOT;
}
