#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// What the sessions of one upload share when the file goes over several of them at once: which
// stream writes which part of the file, what the server has acknowledged, the first failure, and
// the sockets of the sessions still starting, so that an upload that is over never waits for a
// session that has not begun to write.
//
// Each stream starts with an equal slice of the file and takes its bytes in order; a stream whose
// slice is used up takes the whole slice of a stream that has not begun, or else the back half of
// the largest slice left, so that a late or slow session does not hold the others up. Stream 0
// belongs to the calling thread and never starts late.
class SftpUploadShare {
public:
    struct Part {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::size_t size() const { return static_cast<std::size_t>(to - from); }
    };
    enum class StreamState { Starting, Writing, Finished };

    SftpUploadShare(std::uint64_t size, int streams);
    SftpUploadShare(const SftpUploadShare&) = delete;
    SftpUploadShare& operator=(const SftpUploadShare&) = delete;

    std::uint64_t size() const { return size_; }
    int streams() const { return static_cast<int>(streams_.size()); }

    // At most `most` bytes that follow the stream's last part; when its slice is used up and
    // mayMove allows, a part taken from another stream (elsewhere in the file). Nothing when no
    // byte is left for it, or once the upload stopped.
    std::optional<Part> claim(int stream, std::size_t most, bool mayMove);

    void acknowledge(std::uint64_t bytes);
    std::uint64_t acknowledged() const;

    // The first failure stops every stream; later ones are dropped.
    void fail(const QString& why);
    bool stopped() const;
    QString failure() const;

    // A starting stream may begin to write unless the upload is over or stopped.
    bool beginWriting(int stream);
    void finish(int stream);
    // Every byte acknowledged or the upload stopped, and no stream but the caller's still busy.
    bool settled() const;
    // Sockets of a stream's session, so that a stream still starting can be cut when the
    // upload no longer needs it (a socket watched after that is cut at once).
    void watchSocket(int stream, int fd);
    void unwatchSocket(int stream, int fd);
    // Cuts the sessions of the streams still starting; none starts after this.
    void closeToNewStreams();

    // Waits at most `most` for every byte to be acknowledged or the upload to stop.
    void waitUntilWritten(std::chrono::milliseconds most);
    // Waits at most `most` for news: `until` bytes acknowledged, a failure not yet acted on
    // (closeToNewStreams), or the upload settled.
    void waitForNews(std::uint64_t until, std::chrono::milliseconds most);

private:
    struct Stream {
        std::uint64_t next = 0; // the first byte of its slice not yet claimed
        std::uint64_t end = 0;  // where its slice ends
        bool begun = false;     // has claimed a part
        StreamState state = StreamState::Starting;
        int fd = -1;
    };
    bool settledLocked() const;

    const std::uint64_t size_;
    mutable std::mutex mutex_;
    std::condition_variable news_;
    std::vector<Stream> streams_;
    std::uint64_t acknowledged_ = 0;
    bool stopped_ = false;
    bool closed_ = false;
    QString failure_;
};
