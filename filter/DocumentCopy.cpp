#include "filter/DocumentCopy.h"

#include "filter/JobCancel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a kernel copy does in one call: at most this much, so a huge document still moves in
// steps.
constexpr std::size_t kKernelStep = 8 * 1024 * 1024;

// The relay pipe towards an output file. copy_file_range and sendfile move file to file through
// a 64 KiB pipe of the kernel's; behind the job header every such run starts part-way into a
// page of the output, and the page cache then takes the file in small pieces (100 MB: about
// 15 ms more than a copy that starts on a page). Runs of 1 MiB keep the pieces large.
constexpr int kRelaySize = 1024 * 1024;

// Both ends of the relay pipe, closed together.
struct RelayPipe {
    int readEnd = -1;
    int writeEnd = -1;
    RelayPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    ~RelayPipe() {
        if (readEnd >= 0) {
            ::close(readEnd);
            ::close(writeEnd);
        }
    }
    RelayPipe(const RelayPipe&) = delete;
    RelayPipe& operator=(const RelayPipe&) = delete;
};

// One kernel copy method until the document ends: true when it got there. False when the two
// ends do not allow it or it failed part-way; what it moved is kept (the positions moved with
// it), and the plain copy that follows goes on from there and names any real fault precisely.
template <typename Step> bool kernelCopy(Step step) {
    for (;;) {
        if (JobCancel::requested()) {
            return true;
        }
        const ssize_t moved = step();
        if (moved > 0) {
            continue;
        }
        if (moved == 0) {
            return true;
        }
        if (errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
}

// A cancel ends the write where it stands: a stalled printer that takes the rest later must not
// get more of a cancelled job than it had.
bool writeAll(int fd, const char* data, std::size_t size, int* error) {
    while (size > 0) {
        if (JobCancel::requested()) {
            return true;
        }
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes what is still in the relay pipe with plain writes, so nothing that left the document is
// lost when the output refuses splicing; a real write fault is recorded.
void drainRelay(int readEnd, int out, std::size_t pending, DocumentCopy::Result* result) {
    char block[64 * 1024];
    while (pending > 0 && !result->writeFailed) {
        const ssize_t got = ::read(readEnd, block, std::min(pending, sizeof(block)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Bytes in a pipe of our own cannot vanish: treat it as the write fault it causes.
            result->writeFailed = true;
            result->writeError = got < 0 ? errno : EIO;
            return;
        }
        if (!writeAll(out, block, static_cast<std::size_t>(got), &result->writeError)) {
            result->writeFailed = true;
        }
        pending -= static_cast<std::size_t>(got);
    }
}

// The document through the relay pipe into a regular output file: true when the document
// ended. False when an end refuses splicing or a write failed; the pipe is empty again by then
// (what it held has been written, or the failure recorded), so the next way goes on from the
// document's position.
bool relayCopy(int in, int out, DocumentCopy::Result* result) {
    RelayPipe relay;
    if (relay.readEnd < 0) {
        return false;
    }
    // Refused beyond the user's pipe allowance: the default size still works, only slower.
    ::fcntl(relay.writeEnd, F_SETPIPE_SZ, kRelaySize);
    for (;;) {
        if (JobCancel::requested()) {
            return true;
        }
        const ssize_t got =
            ::splice(in, nullptr, relay.writeEnd, nullptr, kRelaySize, SPLICE_F_MOVE);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        auto pending = static_cast<std::size_t>(got);
        while (pending > 0) {
            const ssize_t put =
                ::splice(relay.readEnd, nullptr, out, nullptr, pending, SPLICE_F_MOVE);
            if (put > 0) {
                pending -= static_cast<std::size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else {
                drainRelay(relay.readEnd, out, pending, result);
                return false;
            }
        }
    }
}

} // namespace

DocumentCopy::Result DocumentCopy::copy(std::FILE* document, bool printerFlag, CopyFile* copyFile) {
    Result result;
    if (!printerFlag && copyFile == nullptr) {
        return result;
    }
    if (printerFlag && std::fflush(stdout) != 0) {
        result.writeFailed = true;
        result.writeError = errno;
        return result;
    }
    const int in = ::fileno(document);
    const int out = ::fileno(stdout);
    struct stat info {};
    const bool regular = ::fstat(in, &info) == 0 && S_ISREG(info.st_mode);

    // A cancelled job's document ends where it stands; the caller still writes the trailer.
    const auto cancelled = [&result] {
        result.cancelled = JobCancel::requested();
        return result.cancelled;
    };
    struct stat outInfo {};
    if (printerFlag && copyFile == nullptr && ::fstat(out, &outInfo) == 0 &&
        S_ISREG(outInfo.st_mode) && relayCopy(in, out, &result) &&
        (cancelled() || !regular || ::lseek(in, 0, SEEK_CUR) >= info.st_size)) {
        return result;
    }
    if (printerFlag && copyFile == nullptr && !result.writeFailed) {
        for (const auto step :
             {+[](int from, int to) {
                  return ::copy_file_range(from, nullptr, to, nullptr, kKernelStep, 0);
              },
              +[](int from, int to) { return ::sendfile(to, from, nullptr, kKernelStep); },
              +[](int from, int to) {
                  return ::splice(from, nullptr, to, nullptr, kKernelStep, SPLICE_F_MOVE);
              }}) {
            // Some file systems answer "nothing to copy" before the end; the next way goes on
            // from where this one stopped.
            if (kernelCopy([&] { return step(in, out); }) &&
                (cancelled() || !regular || ::lseek(in, 0, SEEK_CUR) >= info.st_size)) {
                return result;
            }
        }
    }

    // A copy file, or ends no kernel copy joins: one read feeds both writes.
    const auto block = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        if (cancelled()) {
            return result;
        }
        const ssize_t got = ::read(in, block.get(), kBlockSize);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.readFailed = true;
            result.readError = errno;
            return result;
        }
        if (got == 0) {
            return result;
        }
        const auto size = static_cast<std::size_t>(got);
        if (printerFlag && !result.writeFailed &&
            !writeAll(out, block.get(), size, &result.writeError)) {
            // The copy file still gets the whole document.
            result.writeFailed = true;
        }
        if (copyFile != nullptr) {
            copyFile->write(std::string_view(block.get(), size));
        }
    }
}
