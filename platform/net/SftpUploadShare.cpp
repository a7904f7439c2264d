/*
 * Divides one upload's file among several streams and tracks their shared progress under one
 * mutex. The constructor cuts the file into aligned slices. Each stream's worker calls claim for
 * its next part, acknowledge as the server confirms bytes, and finish when it is done. fail
 * records the first error and makes every later claim return nothing. Waiters block on news_,
 * which is notified after the mutex is released. Sockets recorded by watchSocket let
 * closeToNewStreams cut sessions still Starting, so settled never waits for them.
 */
#include "platform/net/SftpUploadShare.h"

#include <sys/socket.h>

namespace {

// A stream moves into another's slice only for at least this much: every move drains its
// pipeline of write requests once.
constexpr std::uint64_t kLeastMove = 4 * 1024 * 1024;
// Slices start and split on this boundary, which keeps every write request of a slice aligned.
constexpr std::uint64_t kAlignment = 64 * 1024;

} // namespace

SftpUploadShare::SftpUploadShare(std::uint64_t size, int streams)
    : size_(size), streams_(static_cast<std::size_t>(std::max(1, streams))) {
    const auto count = static_cast<std::uint64_t>(streams_.size());
    std::uint64_t from = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Every boundary but the last is rounded down to kAlignment, and the last slice takes the
        // remainder. For 10485760 bytes over 3 streams, 3495253 rounds to 3473408 and 6990506
        // rounds to 6946816, and the third slice ends at 10485760.
        const std::uint64_t to =
            i + 1 == count ? size : (size * (i + 1) / count) / kAlignment * kAlignment;
        Stream& stream = streams_[static_cast<std::size_t>(i)];
        stream.next = from;
        // max keeps a slice from ending before it starts: 100 bytes over 2 streams gives [0,0) and
        // [0,100).
        stream.end = std::max(from, to);
        from = stream.end;
    }
    streams_.front().state = StreamState::Writing;
}

std::optional<SftpUploadShare::Part> SftpUploadShare::claim(int index, std::size_t most,
                                                            bool mayMove) {
    std::lock_guard lock(mutex_);
    Stream& stream = streams_.at(static_cast<std::size_t>(index));
    if (stopped_ || most == 0) {
        return std::nullopt;
    }
    // A stream moves only once its own slice is used up. The first untouched stream with bytes
    // left is taken over whole; otherwise the begun stream with the most left is split.
    if (stream.next == stream.end && mayMove) {
        Stream* idle = nullptr;
        Stream* largest = nullptr;
        for (Stream& other : streams_) {
            const std::uint64_t left = other.end - other.next;
            if (&other == &stream || left == 0) {
                continue;
            }
            if (!other.begun) {
                idle = &other;
                break;
            }
            if (!largest || left > largest->end - largest->next) {
                largest = &other;
            }
        }
        if (idle) {
            stream.next = idle->next;
            stream.end = idle->end;
            // The idle stream keeps nothing, so when it claims later it finds its slice used up
            // and moves in turn.
            idle->end = idle->next;
        } else if (largest && largest->end - largest->next >= 2 * kLeastMove) {
            // With 20 MiB left, the caller takes the last 10 MiB and the largest keeps the first
            // 10 MiB; below 8 MiB left, nothing moves.
            const std::uint64_t half = (largest->end - largest->next) / 2 / kAlignment * kAlignment;
            stream.next = largest->end - half;
            stream.end = largest->end;
            largest->end = stream.next;
        }
    }
    if (stream.next == stream.end) {
        return std::nullopt;
    }
    const Part part{stream.next, std::min<std::uint64_t>(stream.end, stream.next + most)};
    stream.next = part.to;
    stream.begun = true;
    return part;
}

void SftpUploadShare::acknowledge(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        acknowledged_ += bytes;
    }
    news_.notify_all();
}

std::uint64_t SftpUploadShare::acknowledged() const {
    std::lock_guard lock(mutex_);
    return acknowledged_;
}

void SftpUploadShare::fail(const QString& why) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        failure_ = why;
    }
    news_.notify_all();
}

bool SftpUploadShare::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

QString SftpUploadShare::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

bool SftpUploadShare::beginWriting(int index) {
    std::lock_guard lock(mutex_);
    if (stopped_ || closed_) {
        return false;
    }
    streams_.at(static_cast<std::size_t>(index)).state = StreamState::Writing;
    return true;
}

void SftpUploadShare::finish(int index) {
    {
        std::lock_guard lock(mutex_);
        streams_.at(static_cast<std::size_t>(index)).state = StreamState::Finished;
    }
    news_.notify_all();
}

bool SftpUploadShare::settledLocked() const {
    if (!stopped_ && acknowledged_ < size_) {
        return false;
    }
    // Index 0 is the caller's stream and is skipped, and Starting streams do not count as busy.
    for (std::size_t i = 1; i < streams_.size(); ++i) {
        if (streams_[i].state == StreamState::Writing) {
            return false;
        }
    }
    return true;
}

bool SftpUploadShare::settled() const {
    std::lock_guard lock(mutex_);
    return settledLocked();
}

void SftpUploadShare::watchSocket(int index, int fd) {
    std::lock_guard lock(mutex_);
    Stream& stream = streams_.at(static_cast<std::size_t>(index));
    stream.fd = fd;
    // A socket recorded after closeToNewStreams, for a stream that never began writing, is cut at
    // once.
    if (closed_ && stream.state == StreamState::Starting) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

void SftpUploadShare::unwatchSocket(int index, int fd) {
    std::lock_guard lock(mutex_);
    Stream& stream = streams_.at(static_cast<std::size_t>(index));
    // Only the matching descriptor is cleared, so a late unwatch of an earlier socket does not
    // drop a newer one.
    if (stream.fd == fd) {
        stream.fd = -1;
    }
}

void SftpUploadShare::closeToNewStreams() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (std::size_t i = 1; i < streams_.size(); ++i) {
        // shutdown rather than close leaves the descriptor to the session that owns it, while
        // stream 0 and Writing streams keep theirs.
        if (streams_[i].state == StreamState::Starting && streams_[i].fd >= 0) {
            ::shutdown(streams_[i].fd, SHUT_RDWR);
        }
    }
}

void SftpUploadShare::waitForNews(std::uint64_t until, std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    news_.wait_for(lock, most, [&] {
        // A stop wakes this waiter only until closed_ is set; after closeToNewStreams it waits for
        // the upload to settle instead.
        return acknowledged_ >= until || (stopped_ && !closed_) || settledLocked();
    });
}

void SftpUploadShare::waitUntilWritten(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    news_.wait_for(lock, most, [&] { return stopped_ || acknowledged_ >= size_; });
}
