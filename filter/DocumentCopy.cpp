#include "filter/DocumentCopy.h"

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

// One kernel copy method until the document ends: true when it got there. False when the two
// ends do not allow it or it failed part-way; what it moved is kept (the positions moved with
// it), and the plain copy that follows goes on from there and names any real fault precisely.
template <typename Step> bool kernelCopy(Step step) {
    for (;;) {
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

bool writeAll(int fd, const char* data, std::size_t size, int* error) {
    while (size > 0) {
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

    if (printerFlag && copyFile == nullptr) {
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
                (!regular || ::lseek(in, 0, SEEK_CUR) >= info.st_size)) {
                return result;
            }
        }
    }

    // A copy file, or ends no kernel copy joins: one read feeds both writes.
    const auto block = std::make_unique<char[]>(kBlockSize);
    for (;;) {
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
