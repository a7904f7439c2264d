#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// A relay on a local socket in front of a server's local socket, for a test that needs the
// server slow or out of reach for one user's clients: the print system's filters, which it runs
// as a user of its own and tells its socket's path. Connections from that user are closed
// unanswered, or reach the server only after a delay, as the test says; every other connection
// is relayed as it comes. The behaviour may change while the relay runs and holds for the
// connections accepted afterwards.
class SocketRelay {
public:
    SocketRelay() = default;
    ~SocketRelay();
    SocketRelay(const SocketRelay&) = delete;
    SocketRelay& operator=(const SocketRelay&) = delete;

    // Listens on path (open to every local user) and relays to target. On failure error says
    // why.
    bool start(const std::filesystem::path& path, const std::filesystem::path& target,
               uid_t affectedUser, std::string& error);

    // The affected user's next count connections are closed unanswered; a negative count closes
    // every one. Each is closed once the client has sent its request's head (or gone quiet): its
    // library then meets the close while it awaits the answer, not as it starts to send, where
    // it would at once ask again on a new connection by itself. Each question the client asks
    // takes at least one of the drops, whatever the timing.
    void dropConnections(int count) { drops_ = count; }
    // The affected user's connections accepted from now on reach the server only this late.
    void setDelay(std::chrono::milliseconds delay) { delayMs_ = delay.count(); }
    // The affected user's connections accepted so far.
    int connections() const { return connections_; }

private:
    void acceptLoop();
    void relay(int client, long long delayMs);
    // Reads what the client sends until its request's head is complete, it stops sending for a
    // while or the relay stops, then closes the connection.
    void dropAfterRequest(int client);
    // Waits until the relay stops or the time has passed; true when it stopped.
    bool stopWithin(std::chrono::milliseconds time);

    std::filesystem::path target_;
    uid_t affectedUser_ = 0;
    int listener_ = -1;
    // Written once when the relay stops, so every poll that watches it wakes.
    int wake_[2] = {-1, -1};
    std::atomic<int> drops_{0};
    std::atomic<long long> delayMs_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::thread acceptor_;
    std::vector<std::thread> relays_;
};
