/*
 * Tests two parts of the upload step that read and write shared client state: how CRUFile picks
 * the next print server under each selection-logic setting, and how JobSummary words its messages
 * from the shared job settings. The tests set values on the AuthReply, JobSettings and
 * PrintServerList singletons and then call the code under test. The fixture resets client state
 * before and after each test, so values set here do not carry into other tests. One check also
 * pins the remote path built from a numeric file id.
 */
#include "client/pipeline/upload/CRUFile.h"
#include "client/pipeline/upload/JobSummary.h"
#include "client/state/ClientState.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class ServerChoice : public ::testing::Test {
protected:
    void SetUp() override { resetClientState(); }
    void TearDown() override { resetClientState(); }
    TestEnvironment env;
};

// An empty mode, "FIRST" and the lowercase "random" all must give the first candidate, so only the
// exact uppercase names pick at random.
TEST_F(ServerChoice, SelectionLogicPicksFromTheCandidatesLeft) {
    CRUFile file;
    AuthReply& reply = AuthReply::shared();
    const QStringList two{QStringLiteral("ps1"), QStringLiteral("ps2")};

    for (const char* mode : {"", "FIRST", "random"}) {
        reply.pSSelectionLogic.set(QString::fromLatin1(mode));
        // The list is copied fresh on each round because getNextServer edits the list it is
        // handed.
        QStringList ips = two;
        EXPECT_EQ(file.getNextServer(ips, {}), "ps1") << mode;
    }
    for (const char* mode : {"RANDOM", "RANDOM_SEQUENCE"}) {
        reply.pSSelectionLogic.set(QString::fromLatin1(mode));
        std::set<QString> seen;
        // With two candidates and a uniform pick, 200 draws all landing on one server has a chance
        // of 2^-199, so expecting both to be seen is in practice deterministic.
        for (int i = 0; i < 200; ++i) {
            QStringList ips = two;
            seen.insert(file.getNextServer(ips, {}));
        }
        EXPECT_EQ(seen, (std::set<QString>{"ps1", "ps2"})) << mode;
    }

    // Tried servers leave the list itself; none left gives "".
    QStringList ips = two;
    EXPECT_EQ(file.getNextServer(ips, {QStringLiteral("ps1")}), "ps2");
    EXPECT_EQ(ips, QStringList{"ps2"});
    // The trimmed list is also stored in the shared PrintServerList, not only in the caller's
    // copy.
    EXPECT_EQ(PrintServerList::shared().candidateIps.get(), QStringList{"ps2"});
    ips = two;
    const QString none = file.getNextServer(ips, two);
    EXPECT_TRUE(none.isEmpty());
    // The result must be empty but not null, so the two cases stay distinct.
    EXPECT_FALSE(none.isNull());
}

// The rows with quantity "0" and "abc" check that a zero or unparsable quantity still yields both
// messages; with 4 pages and quantity 4 the duplex word drops out of both.
TEST_F(ServerChoice, AnnouncementsCountPagesCopiesAndQuantityWithoutDividingByZero) {
    JobSettings& settings = JobSettings::shared();
    const struct {
        const char *pages, *copies, *quantity, *duplex, *mode, *uploading, *ready;
    } cases[] = {
        {"1", "1", "1", "Duplex", "BlackAndWhite", "Doc, 1 Page, Black & White",
         "Doc is ready to print - 1 Page, Black & White"},
        {"2", "1", "1", "Duplex", "Color", "Doc, 2 Pages, Color, Duplex",
         "Doc is ready to print - 2 Pages, Color, Duplex"},
        // Copies count for the announcement only.
        {"1", "3", "1", "Duplex", "Color", "Doc, 1 Page, Color, Duplex",
         "Doc is ready to print - 1 Page, Color"},
        {"4", "1", "0", "Duplex", "Color", "Doc, 4 Pages, Color, Duplex",
         "Doc is ready to print - 4 Pages, Color, Duplex"},
        {"4", "1", "4", "Duplex", "Color", "Doc, 4 Pages, Color",
         "Doc is ready to print - 4 Pages, Color"},
        {"2", "1", "abc", "None", "Color", "Doc, 2 Pages, Color",
         "Doc is ready to print - 2 Pages, Color"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uploading);
        // Every field is set again on each row because JobSettings is shared, and a value left
        // from an earlier row would otherwise leak into this one.
        settings.docName.set(QStringLiteral("Doc"));
        settings.totalPages.set(QString::fromLatin1(c.pages));
        settings.numCopies.set(QString::fromLatin1(c.copies));
        settings.quantity.set(QString::fromLatin1(c.quantity));
        settings.duplexMode.set(QString::fromLatin1(c.duplex));
        settings.cMode.set(QString::fromLatin1(c.mode));
        EXPECT_EQ(JobSummary::uploadingMessage(), QLatin1String(c.uploading));
        EXPECT_EQ(JobSummary::readyMessage(), QLatin1String(c.ready));
    }
    // The 13-digit id is larger than 2^32 (about 4.29e9), so this also checks that the id reaches
    // the path whole.
    EXPECT_EQ(CRUFile::remoteFilePath(1234567890123), "/uploadarea/1234567890123.prn.zip");
}

} // namespace
