/*
 * Relays connections from a listening local socket to a target socket, one thread per connection,
 * while an accept thread sorts each client by its peer credentials. Connections from the affected
 * user add to connections_ and, while drops_ is non-zero, go to dropAfterRequest instead of the
 * server; otherwise they take the current delayMs_. Shutdown is shared state: stopping_, set under
 * mutex_, wakes stopWithin through the condition variable, and one byte in the wake pipe wakes
 * every poll. start() must succeed before any thread exists, and the destructor joins them all
 * before closing the descriptors they poll.
 */
#include "peers/cupsd/SocketRelay.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Writes all of it; false when the other end is gone.
bool sendAll(int fd, const char* data, std::size_t size) {
    // A short send advances data and shrinks size until every byte is out; EINTR retries, and
    // MSG_NOSIGNAL makes a closed peer give an error instead of raising SIGPIPE.
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // Zero or any other error means the peer takes no more, so the caller ends the relay.
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating NUL needs a byte too, so a path exactly as long as sun_path is refused.
    if (path.native().size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return true;
}

} // namespace

// Setting the flag under the mutex means a stopWithin waiter cannot miss the notification between
// its check and its wait.
SocketRelay::~SocketRelay() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // The byte is never read, so the pipe stays readable and wakes the acceptor and every relay
    // poll at once, including polls that start later.
    if (wake_[1] >= 0) {
        const ssize_t ignored = ::write(wake_[1], "x", 1);
        (void)ignored;
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    // Relays are joined only after the acceptor has ended, so relays_ no longer grows while it is
    // walked.
    for (std::thread& relay : relays_) {
        relay.join();
    }
    for (const int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool SocketRelay::start(const std::filesystem::path& path, const std::filesystem::path& target,
                        uid_t affectedUser, std::string& error) {
    target_ = target;
    affectedUser_ = affectedUser;
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    sockaddr_un address{};
    // Both paths are checked for length; the last call leaves address holding path, which bind
    // uses.
    if (!socketAddress(path, address) || !socketAddress(target, address) ||
        !socketAddress(path, address)) {
        error = "socket path too long";
        return false;
    }
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Mode 0777 lets clients of any local user connect, since connecting needs write permission on
    // the socket file.
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0777) != 0 || ::listen(listener_, 16) != 0) {
        error = "relay socket " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void SocketRelay::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The wake pipe ends the loop even when a client is waiting at the same time.
        if (fds[1].revents != 0) {
            return;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        // A failed SO_PEERCRED lookup counts as not affected, so that client is relayed without
        // drop or delay.
        const bool affected = ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                              peer.uid == affectedUser_;
        long long delay = 0;
        if (affected) {
            ++connections_;
            // drops_ is read once: a negative count is never decremented, so every connection is
            // dropped; a positive one is used up one per connection, e.g. 2 drops the next two.
            const int drops = drops_;
            if (drops != 0) {
                if (drops > 0) {
                    --drops_;
                }
                relays_.emplace_back([this, client] { dropAfterRequest(client); });
                continue;
            }
            // The delay is sampled at accept time, so setDelay changes only connections accepted
            // afterwards.
            delay = delayMs_;
        }
        relays_.emplace_back([this, client, delay] { relay(client, delay); });
    }
}

bool SocketRelay::stopWithin(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stopped_.wait_for(lock, time, [this] { return stopping_.load(); });
}

void SocketRelay::dropAfterRequest(int client) {
    // Long enough for a client on a loaded machine to send its request, short enough that a
    // client that never does is let go.
    constexpr int kQuietMs = 10000;
    constexpr std::string_view kHeadEnd = "\r\n\r\n";
    std::string head;
    char buffer[4096];
    // Reading ends at the blank line closing the HTTP head, at 64 KiB, on stop, after kQuietMs of
    // silence or when the client closes; the bytes read are discarded.
    while (!stopping_ && head.find(kHeadEnd) == std::string::npos && head.size() < 64 * 1024) {
        pollfd fds[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, kQuietMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || fds[1].revents != 0) {
            break;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(client);
}

void SocketRelay::relay(int client, long long delayMs) {
    // The client's request waits in its socket meanwhile, as it would at a busy server.
    if (delayMs > 0 && stopWithin(std::chrono::milliseconds(delayMs))) {
        ::close(client);
        return;
    }
    sockaddr_un address{};
    // The target's length was checked in start(), so the result is not tested again here.
    socketAddress(target_, address);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (server >= 0) {
            ::close(server);
        }
        ::close(client);
        return;
    }
    char buffer[64 * 1024];
    bool open = true;
    while (open && !stopping_) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[2].revents != 0) {
            break;
        }
        // Both directions are served in one pass; a zero-length read (end of stream), a read error
        // or a failed forward clears open and closes both ends.
        for (int i = 0; i < 2 && open; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            open =
                got > 0 && sendAll(i == 0 ? server : client, buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(server);
    ::close(client);
}
