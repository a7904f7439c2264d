#include "platform/foundation/GzipCompressor.h"

#include "platform/foundation/Logger.h"

#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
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

} // namespace

GzipCompressor::GzipCompressor() = default;

bool GzipCompressor::fail(const QString& why) {
    lastErrorText_ = why;
    if (verbose_) {
        Logger::log(QStringLiteral("GzipCompressor: ") + why);
    }
    return false;
}

bool GzipCompressor::compressFile(const QString& sourcePath, const QString& targetPath) {
    lastErrorText_.clear();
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

    z_stream stream{};
    if (deflateInit2(&stream, level_, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return fail(QStringLiteral("The compressor could not start"));
    }
    std::unique_ptr<z_stream, DeflateEnd> streamGuard(&stream);
    // Like the gzip tool: the original name and modification time in the header.
    QByteArray name = QFileInfo(sourcePath).fileName().toUtf8();
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.time = static_cast<uLong>(info.st_mtime);
    header.os = 3; // Unix
    deflateSetHeader(&stream, &header);

    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    int flush = Z_NO_FLUSH;
    do {
        const ssize_t n = ::read(in.get(), input.data(), input.size());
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
            if (!writeAll(out.get(), output.data(), produced)) {
                return fail(QStringLiteral("Cannot write %1: %2").arg(targetPath, errnoText()));
            }
            lastOutputSize_ += produced;
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);

    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        return fail(QStringLiteral("Cannot write %1: %2").arg(targetPath, errnoText()));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        return fail(QStringLiteral("Cannot create %1: %2").arg(targetPath, errnoText()));
    }
    cleanup.release();
    if (verbose_) {
        Logger::log(QStringLiteral("GzipCompressor: %1 bytes in, %2 bytes out")
                        .arg(lastInputSize_)
                        .arg(lastOutputSize_));
    }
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
