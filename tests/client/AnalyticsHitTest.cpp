/*
 * Tests how AnalyticsHit builds its form-encoded request body and its collector address, and how
 * SystemVersion reads the system name and version. Hits are built from a fixed Context of app
 * version, system name and system version. The checks read back either the ordered field names or
 * the body, decoded here as a standard form decoder would. The fixture's TestEnvironment keeps
 * user defaults private, since several cases store values there that a hit must never send.
 */
#include "client/service/AnalyticsHit.h"
#include "client/state/BundleConfig.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

const AnalyticsHit::Context kContext{QStringLiteral("2.1.7"), QStringLiteral("Debian GNU/Linux"),
                                     QStringLiteral("12")};

QStringList names(const AnalyticsHit& hit) {
    QStringList out;
    for (const auto& field : hit.fields()) {
        out << field.first;
    }
    return out;
}

// What a standard form decoder makes of a body.
QList<QPair<QString, QString>> decodeForm(const QByteArray& body) {
    QList<QPair<QString, QString>> out;
    // Splitting on & before percent-decoding keeps an encoded %26 inside its value, which the
    // encoding cases rely on.
    for (QByteArray pair : body.split('&')) {
        // A plus stands for a space in form bodies; a literal + arrives as %2B and survives this
        // step.
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        out.append({QString::fromLatin1(QByteArray::fromPercentEncoding(pair.left(eq))),
                    QString::fromLatin1(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return out;
}

// Every case reads the user defaults (for the values a hit must never carry): keep them private.
class AnalyticsHitBody : public ::testing::Test {
protected:
    TestEnvironment env_;
};

} // namespace

TEST_F(AnalyticsHitBody, FieldsComeInTheFixedOrderOfEachKind) {
    // Every kind shares this head and tail; only the fields between them differ, and a screen view
    // has none.
    const QStringList head{"v", "tid", "cid", "an", "av", "t", "cd"};
    const QStringList tail{"cd1", "cd2", "cd3"};
    EXPECT_EQ(names(AnalyticsHit::event(kContext, "Login", "a", "Login screen")),
              (head + QStringList{"ec", "ea"} + tail));
    EXPECT_EQ(names(AnalyticsHit::exception(kContext, "EXC01-x", "0", "Login Action")),
              (head + QStringList{"exf", "exd"} + tail));
    EXPECT_EQ(names(AnalyticsHit::screenView(kContext, "Feedback screen")), head + tail);
}

TEST_F(AnalyticsHitBody, BodyOfAnEventIsExact) {
    // Spaces become +, the colon and slash are percent-encoded, the missing client id appears as
    // an encoded (null), and cd3 is MAC though the Context carries no such value.
    EXPECT_EQ(AnalyticsHit::event(kContext, "Print Process", "File uploaded for fileid : 42",
                                  "print screen")
                  .body(),
              QByteArray("v=1&tid=QR-40729316-1&cid=%28null%29&an=Quor-DuzidUdi&av=2.1.7"
                         "&t=event&cd=print+screen&ec=Print+Process"
                         "&ea=File+uploaded+for+fileid+%3A+42"
                         "&cd1=Debian+GNU%2FLinux&cd2=12&cd3=MAC"));
}

TEST_F(AnalyticsHitBody, MissingValuesAreWrittenAsTheMissingText) {
    const AnalyticsHit hit =
        AnalyticsHit::screenView(AnalyticsHit::Context{}, "Lab Timeout Screen");
    const auto fields = decodeForm(hit.body());
    // A default Context leaves app version, system name and system version empty; among a screen
    // view's ten fields they sit at indexes 4, 7 and 8.
    EXPECT_EQ(fields[4], qMakePair(QString("av"), QString("(null)")));
    EXPECT_EQ(fields[7], qMakePair(QString("cd1"), QString("(null)")));
    EXPECT_EQ(fields[8], qMakePair(QString("cd2"), QString("(null)")));
}

TEST_F(AnalyticsHitBody, ValuesAreFormEncodedSoNoneAddsOrOverridesAField) {
    const struct {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"a&t=exception&cid=1", "a%26t%3Dexception%26cid%3D1"},
        {"100% sure + more", "100%25+sure+%2B+more"},
        {"keep *-._ as they are", "keep+*-._+as+they+are"},
        {"line\nbreak\ttab", "line%0Abreak%09tab"},
    };
    for (const auto& c : cases) {
        // formEncode leaves *, -, . and _ alone, turns spaces into + and percent-encodes the rest,
        // including % and +.
        EXPECT_EQ(AnalyticsHit::formEncode(c.value), QByteArray(c.encoded)) << c.value;
        const auto fields = decodeForm(AnalyticsHit::event(kContext, "Login", c.value, "s").body());
        // An event has 7 head fields, ec, ea and 3 tail fields, 12 in all; an unencoded & or = in
        // the value would change that count, and ea sits at index 8.
        ASSERT_EQ(fields.size(), 12) << c.value;
        EXPECT_EQ(fields[8], qMakePair(QString("ea"), QString::fromLatin1(c.value)));
    }
}

TEST_F(AnalyticsHitBody, TextOutsideAsciiIsMadeAsciiLossily) {
    EXPECT_EQ(AnalyticsHit::lossyAscii(QStringLiteral("Müller Éva")), "Muller Eva");
    // A character with no plain ASCII letter behind it becomes one ? per character: the emoji, two
    // UTF-16 units, still gives a single ?.
    EXPECT_EQ(AnalyticsHit::lossyAscii(QStringLiteral("日本 ✓ 😀")), "?? ? ?");
    EXPECT_EQ(AnalyticsHit::lossyAscii(QStringLiteral("plain")), "plain");
}

TEST_F(AnalyticsHitBody, NoStoredPasswordTokenOrSessionValueIsEverSent) {
    const QStringList keys{"passwordSession",   "password",    "passWord",
                           "client_auth_token", "getPassword", "passwordPassphrase"};
    for (const QString& key : keys) {
        UserDefaults::setValue(key, key + QStringLiteral("-s3cr3t"));
    }
    BundleConfig::shared().userPassword.set(QStringLiteral("guest-s3cr3t"));

    QString leaky = QStringLiteral("failed with ");
    for (const QString& key : keys) {
        leaky += key + QStringLiteral("-s3cr3t ");
    }
    leaky += QStringLiteral("guest-s3cr3t");
    const QByteArray body =
        AnalyticsHit::exception(kContext, "EXC01-" + leaky, "0", "Login Action").body() +
        AnalyticsHit::event(kContext, "Login", leaky, leaky).body();
    EXPECT_FALSE(body.contains("s3cr3t")) << body.toStdString();
    // Every stored secret and the guest password are blanked as eight asterisks, which form
    // encoding leaves as they are.
    EXPECT_TRUE(body.contains("failed+with+********+********"));

    for (const QString& key : keys) {
        UserDefaults::remove(key);
    }
    BundleConfig::shared().reset();
}

TEST_F(AnalyticsHitBody, CollectorAddressIsASettingWithItsCollectPath) {
    UserDefaults::remove(AnalyticsHit::collectorAddressKey());
    // Tests run with the environment's loopback address...
    EXPECT_EQ(AnalyticsHit::collectUrl(), QUrl("http://127.0.0.1:9/collect"));
    // ...and without it the built-in default applies.
    qunsetenv("QUOR_ANALYTICS_COLLECTOR");
    EXPECT_EQ(AnalyticsHit::collectUrl(),
              QUrl(AnalyticsHit::defaultCollectorAddress() + QStringLiteral("/collect")));
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), "http://127.0.0.1:8123/");
    // A trailing slash on the stored address is not doubled when /collect is added.
    EXPECT_EQ(AnalyticsHit::collectUrl(), QUrl("http://127.0.0.1:8123/collect"));
    UserDefaults::remove(AnalyticsHit::collectorAddressKey());
}

TEST(SystemVersion, NameAndVersionComeFromOsReleaseEachTime) {
    TestEnvironment env;
    // With no os-release file under the test root, the name is a null string rather than an empty
    // one.
    EXPECT_TRUE(SystemVersion::productName().isNull());
    ASSERT_TRUE(TestEnvironment::writeFile(env.quorRoot() + "/usr/lib/os-release",
                                           "NAME=Vendor\nVERSION_ID=1\n"));
    EXPECT_EQ(SystemVersion::productName(), "Vendor");
    ASSERT_TRUE(TestEnvironment::writeFile(
        env.quorRoot() + "/etc/os-release",
        "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian "
        "GNU/Linux\"\nVERSION_ID='12'\nID=debian\n"));
    // Once the etc file exists it is read instead of the usr/lib one; quotes of either kind are
    // stripped, comment lines are skipped and NAME is used rather than PRETTY_NAME.
    EXPECT_EQ(SystemVersion::productName(), "Debian GNU/Linux");
    EXPECT_EQ(SystemVersion::productVersion(), "12");
}
