/*
 * Unit tests for SftpUploadShare, the bookkeeping that parallel upload streams share to split one
 * file. claim gives a stream byte ranges from its own slice; a stream with nothing in hand may
 * move into a slice no stream has begun, or take the back half of a busy one. fail and stopped
 * keep the first failure; acknowledge, beginWriting, finish and settled track when the upload is
 * over; watchSocket and closeToNewStreams cut the sockets of streams that are still starting. No
 * network is used: a seeded random scheduler drives the claims, and socket pairs stand in for
 * sessions.
 */
#include "platform/net/SftpUploadShare.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Streams that claim in any order, in pieces of any size, each moving only with nothing in hand
// (as a stream's pipeline must drain first), together claim every byte of the file once.
TEST(SftpUploadShareTest, StreamsClaimEveryByteOnceWhateverTheirOrder) {
    const struct {
        std::uint64_t size;
        int streams;
    } cases[] = {{0, 3}, {5, 3}, {3 * MiB + 5, 3}, {96 * MiB + 7, 3}, {40 * MiB, 2}, {1, 1}};
    for (const auto& [size, streams] : cases) {
        for (quint32 seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << size << " bytes, " << streams << " streams, seed " << seed);
            QRandomGenerator random(seed);
            SftpUploadShare share(size, streams);
            // Keyed by start offset; a second part with the same start makes emplace fail.
            std::map<std::uint64_t, std::uint64_t> parts; // from -> to
            // held is the number of bytes a stream has claimed and not yet drained; next is where
            // its last part ended.
            std::vector<std::uint64_t> held(static_cast<std::size_t>(streams), 0);
            std::vector<std::uint64_t> next(static_cast<std::size_t>(streams), 0);
            std::vector<bool> done(static_cast<std::size_t>(streams), false);
            // A stream that never starts leaves its slice to the others.
            const int absent = streams > 1 && seed % 4 == 0 ? streams - 1 : -1;
            auto busy = [&] {
                for (int s = 0; s < streams; ++s) {
                    if (s != absent && !done[static_cast<std::size_t>(s)]) {
                        return true;
                    }
                }
                return false;
            };
            while (busy()) {
                const int s = static_cast<int>(random.bounded(streams));
                const auto i = static_cast<std::size_t>(s);
                if (s == absent || done[i]) {
                    continue;
                }
                // Half the time a stream holding bytes drains up to 3 MiB of them, standing in for
                // acknowledged writes.
                if (held[i] > 0 && random.bounded(2) == 0) {
                    held[i] -=
                        std::min<std::uint64_t>(held[i], 1 + random.bounded(quint32(3 * MiB)));
                    continue;
                }
                const std::size_t most = 1 + random.bounded(static_cast<quint32>(2 * MiB));
                const bool empty = held[i] == 0;
                // The third argument tells claim whether the stream holds nothing; only then may
                // it move to another slice.
                const auto part = share.claim(s, most, empty);
                if (!part) {
                    // A refusal while bytes are still held does not end the stream, since it may
                    // move once it has drained; only a refusal with an empty hand ends it.
                    done[i] = empty;
                    continue;
                }
                ASSERT_GT(part->to, part->from);
                ASSERT_LE(part->size(), most);
                if (!empty) {
                    // A stream holding bytes must continue right where its last part ended.
                    ASSERT_EQ(part->from, next[i]) << "a stream with bytes in hand moved";
                }
                next[i] = part->to;
                held[i] += part->size();
                ASSERT_TRUE(parts.emplace(part->from, part->to).second);
            }
            // Walks the parts in start order: each must begin where the previous one ended, and
            // the last must end at the file size, which proves there is no gap and no overlap.
            std::uint64_t covered = 0;
            for (const auto& [from, to] : parts) {
                ASSERT_EQ(from, covered) << "a gap or an overlap";
                covered = to;
            }
            EXPECT_EQ(covered, size);
        }
    }
}

TEST(SftpUploadShareTest, AStreamMovesIntoAnIdleSliceWholeOrHalfOfABusyOne) {
    SftpUploadShare share(96 * MiB, 3);
    // Stream 0 uses its own slice up; stream 1 has begun, stream 2 has not.
    ASSERT_EQ(share.claim(1, 1, false)->from, 32 * MiB);
    while (share.claim(0, 8 * MiB, false)) {
    }
    // Stream 0, with nothing in hand, gets all of stream 2's untouched slice, 64 to 96 MiB.
    const auto idle = share.claim(0, 96 * MiB, true);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->from, 64 * MiB);
    EXPECT_EQ(idle->to, 96 * MiB);
    EXPECT_FALSE(share.claim(2, 1, false)) << "the slice of the stream that had not begun is gone";
    // Stream 2 now takes the back half of what stream 1 has left.
    const auto half = share.claim(2, 96 * MiB, true);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->to, 64 * MiB);
    // Stream 1 took 1 byte, so 32 MiB - 1 is left; half of that is 16777215 bytes, rounded down to
    // a 64 KiB multiple is 255 * 65536 = 16711680, so the half starts at 67108864 - 16711680 =
    // 50397184.
    EXPECT_EQ(half->from, 64 * MiB - (32 * MiB - 1) / 2 / (64 * 1024) * (64 * 1024));
    // Stream 1 now stops where the taken half begins.
    EXPECT_EQ(share.claim(1, 96 * MiB, false)->to, half->from);
    // Too little left in a busy slice to be worth a move.
    SftpUploadShare small(12 * MiB, 2);
    ASSERT_TRUE(small.claim(1, 1, false));
    while (small.claim(0, MiB, false)) {
    }
    EXPECT_FALSE(small.claim(0, MiB, true));
}

TEST(SftpUploadShareTest, TheFirstFailureStopsEveryStream) {
    SftpUploadShare share(10 * MiB, 2);
    ASSERT_TRUE(share.claim(0, MiB, false));
    // 1 MiB of 10 MiB acknowledged, so the upload is not yet settled.
    share.acknowledge(MiB);
    EXPECT_FALSE(share.settled());
    share.fail(QStringLiteral("first"));
    share.fail(QStringLiteral("second"));
    EXPECT_TRUE(share.stopped());
    EXPECT_EQ(share.failure(), QStringLiteral("first"));
    EXPECT_FALSE(share.claim(0, MiB, true));
    EXPECT_FALSE(share.claim(1, MiB, true));
    EXPECT_FALSE(share.beginWriting(1));
    // After a stop with no stream writing, the share counts as settled.
    EXPECT_TRUE(share.settled());
}

// An upload that is over cuts the sessions still starting, not those that write.
TEST(SftpUploadShareTest, ClosingCutsTheSocketsOfStreamsStillStarting) {
    auto pair = [] {
        int fds[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        return std::pair{fds[0], fds[1]};
    };
    auto cut = [](int fd) {
        char byte = 0;
        // A non-blocking send with MSG_NOSIGNAL on a shut-down socket returns an error instead of
        // raising SIGPIPE, so true means the share cut that socket.
        return ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
    };
    SftpUploadShare share(MiB, 4);
    const auto [starting, startingPeer] = pair();
    const auto [writing, writingPeer] = pair();
    const auto [gone, gonePeer] = pair();
    // Stream 1 connects but never begins writing, stream 2 writes, and stream 3's socket is
    // unwatched again before the close.
    share.watchSocket(1, starting);
    share.watchSocket(2, writing);
    ASSERT_TRUE(share.beginWriting(2));
    share.watchSocket(3, gone);
    share.unwatchSocket(3, gone);
    EXPECT_FALSE(share.settled()) << "a stream still writes";
    // All bytes are acknowledged, yet settled stays false below until the writing stream finishes.
    share.acknowledge(MiB);
    share.closeToNewStreams();
    EXPECT_TRUE(cut(starting));
    EXPECT_FALSE(cut(writing));
    EXPECT_FALSE(cut(gone));
    EXPECT_FALSE(share.beginWriting(1));
    EXPECT_FALSE(share.settled());
    share.finish(2);
    EXPECT_TRUE(share.settled());
    // A stream that makes its connection after the close is cut at once.
    const auto [late, latePeer] = pair();
    // Watching a socket after the close cuts it at once.
    share.watchSocket(1, late);
    EXPECT_TRUE(cut(late));
    for (const int fd :
         {starting, startingPeer, writing, writingPeer, gone, gonePeer, late, latePeer}) {
        ::close(fd);
    }
}

} // namespace
