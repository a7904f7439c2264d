/*
 * Tests the foundation layer through its public calls: log line format and escaping, notification
 * delivery, main-thread and run-loop-thread dispatch, property list round trips and refusal of
 * hostile input, user defaults permissions, event-driven XML parsing and machine folder paths.
 * Tests that touch files or the environment make a TestEnvironment and check paths against its
 * home() and quorRoot(). Binary property lists are assembled byte by byte in the anonymous
 * namespace, so the reader can be given shapes a normal writer would not produce. The thread tests
 * keep the main loop running with RunLoop::spinUntil while they wait for a condition or a timeout.
 */
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopThread.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/XmlEventParser.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(Logger, LineCarriesDateTimeProcessIdsAndMessage) {
    // Milliseconds of 89 check the zero padding: the pattern expects ".089".
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    const QString line =
        Logger::formatLine(when, QStringLiteral("CRUFile:: compressLogFile: starts"));
    // The pattern requires the date, the time to milliseconds, a non-blank process name, two
    // decimal ids in brackets, and then the message exactly as given up to the end of the line.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                R"(^2026-03-04 05:06:07\.089 \S+\[\d+:\d+\] CRUFile:: compressLogFile: starts$)"))
            .match(line)
            .hasMatch())
        << line.toStdString();
}

TEST(Logger, ValuesCannotStartALineOfTheirOwn) {
    // An e-mail read from a web page, with a forged line behind a line break.
    const QString email = QStringLiteral("ann@school.edu\n2026-03-04 05:06:07.089 quor[1:1] "
                                         "LoginController:: signIn: Authentication success");
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    // The line break inside the value must come out as a backslash and an n, so the forged entry
    // stays as text on the same line.
    const QString line = Logger::formatLine(when, QStringLiteral("u-email: ") + email);
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.endsWith(QStringLiteral("u-email: ann@school.edu\\n2026-03-04 05:06:07.089 "
                                             "quor[1:1] LoginController:: signIn: "
                                             "Authentication success")))
        << line.toStdString();

    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a\rb"), QStringLiteral("a\\rb")},
        {QStringLiteral("tab\tstays"), QStringLiteral("tab\tstays")},
        {QString(QChar(0x1B)) + QStringLiteral("[2J"), QStringLiteral("\\x1b[2J")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), QStringLiteral("nul\\x00x")},
        {QString(QChar(0x7F)) + QChar(0x85), QStringLiteral("\\x7f\\x85")},
        {QStringLiteral("line") + QChar(0x2028) + QStringLiteral("sep"),
         QStringLiteral("line\\u2028sep")},
        // A right-to-left override would show the rest of the line reversed.
        {QStringLiteral("fdp.") + QChar(0x202E) + QStringLiteral("exe"),
         QStringLiteral("fdp.\\u202eexe")},
        {QStringLiteral("Zoë 日本 \\n"), QStringLiteral("Zoë 日本 \\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logger::escaped(c.in), c.out) << c.in.toStdString();
    }

    // What reaches the log file is one line per call.
    TestEnvironment env;
    const QString path = env.home() + QStringLiteral("/one-line.log");
    // Standard error is pointed at the file, so what Logger::log writes there lands in it; the
    // saved descriptor puts standard error back afterwards.
    const int saved = ::dup(STDERR_FILENO);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(file, nullptr);
    ::dup2(::fileno(file), STDERR_FILENO);
    Logger::log(QStringLiteral("u-email: ") + email);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The file is read only after standard error points back and the file is closed.
    std::fclose(file);
    const QByteArray written = TestEnvironment::readFile(path);
    // Exactly one newline: the embedded break was escaped, so the only newline is the one ending
    // the entry.
    EXPECT_EQ(written.count('\n'), 1) << written.toStdString();
    EXPECT_TRUE(written.endsWith("Authentication success\n"));
}

TEST(NotificationCenter, DeliversSynchronouslyToObserversOfTheNameOnly) {
    NotificationCenter center;
    QStringList seen;
    // The returned id is kept so this observer can be removed later.
    auto first = center.addObserver(
        QStringLiteral("enableViews"),
        [&](const QString& name, const QVariantMap&) { seen << QStringLiteral("first:") + name; });
    {
        // The scoped observer is registered only while the inner block lasts; the checks after the
        // block rely on it being gone.
        NotificationObserver scoped(
            QStringLiteral("enableViews"),
            [&](const QString&, const QVariantMap& info) {
                seen << QStringLiteral("scoped:") + info.value("k").toString();
            },
            center);
        // The id is discarded, so this observer stays registered, as hasObservers("other") checks;
        // it must not be called for enableViews.
        center.addObserver(QStringLiteral("other"),
                           [&](const QString&, const QVariantMap&) { seen << "other"; });
        center.post(QStringLiteral("enableViews"), {{"k", "v"}});
        // Delivery happens inside post, in the order the observers were added, and only to
        // observers of the posted name; the info map reaches the handler unchanged.
        EXPECT_EQ(seen, QStringList({"first:enableViews", "scoped:v"}));
    }
    seen.clear();
    center.removeObserver(first);
    // The scoped observer left with its block and first was removed, so no observer of enableViews
    // remains.
    center.post(QStringLiteral("enableViews"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(center.hasObservers(QStringLiteral("other")));
    EXPECT_FALSE(center.hasObservers(QStringLiteral("enableViews")));
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhileBeingCalled) {
    NotificationCenter center;
    int calls = 0;
    // id is assigned before any post, so the lambda, which captures it by reference, removes the
    // right observer.
    NotificationCenter::ObserverId id = 0;
    id = center.addObserver("n", [&](const QString&, const QVariantMap&) {
        ++calls;
        center.removeObserver(id);
    });
    center.post("n");
    center.post("n");
    // The second post finds no observer: a removal made during delivery takes effect at once.
    EXPECT_EQ(calls, 1);
}

TEST(MainThread, RunsAtOnceOnTheMainThreadAndWaitsFromAWorker) {
    bool ranInline = false;
    // On the main thread, run calls the function before it returns.
    MainThread::run([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> workerDone{false};
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> effectSeenAfterReturn{false};
    std::thread worker([&] {
        int effect = 0;
        // From a worker, run waits until the main thread has run the function; effect, a plain int
        // on the worker's stack, reading 42 afterwards shows the wait.
        MainThread::run([&] {
            ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            effect = 42;
        });
        effectSeenAfterReturn = effect == 42;
        workerDone = true;
    });
    // The main thread keeps serving its loop while the worker waits on it.
    EXPECT_TRUE(RunLoop::spinUntil([&] { return workerDone.load(); }, 5000));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(effectSeenAfterReturn);
}

TEST(RunLoopThread, RunsTimersAndWorkOnItsOwnLoop) {
    RunLoopThread thread(QStringLiteral("poll"));
    thread.startLoop();
    std::atomic<int> ticks{0};
    std::atomic<bool> onThread{false};
    // invokeBlocking runs the lambda on the thread's own loop and waits for it; the timer's parent
    // is thread.context(), so it fires on that thread.
    thread.invokeBlocking([&] {
        onThread = QThread::currentThread() == &thread;
        auto* timer = new QTimer(thread.context());
        QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
        timer->start(5);
    });
    EXPECT_TRUE(onThread);
    // Three ticks 5 ms apart show the loop keeps running after invokeBlocking has returned.
    EXPECT_TRUE(RunLoop::spinUntil([&] { return ticks.load() >= 3; }, 5000));
    thread.stopLoop();
}

TEST(PropertyList, EveryValueKindSurvivesXmlAndBinary) {
    // The value holds each kind once, including text that needs XML escaping and bytes 0x00 and
    // 0xff; the map read back must compare equal in both formats.
    const QVariantMap value{
        {"text", QStringLiteral("é & <b>")},
        {"flag", true},
        {"number", qint64(-42)},
        {"real", 2.5},
        {"date", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"list", QVariantList{QStringLiteral("a"), qint64(1)}},
        {"nested", QVariantMap{{"k", QStringLiteral("v")}}},
    };
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        const QVariant back = PropertyList::fromData(PropertyList::toData(value, format));
        EXPECT_EQ(back.toMap(), value);
    }
    // Bytes in neither format give an invalid QVariant.
    EXPECT_FALSE(PropertyList::fromData("not a plist").isValid());
}

namespace {

// Writes the low width bytes of value, most significant first; bigEndian(0x0102, 3) gives 00 01
// 02.
QByteArray bigEndian(quint64 value, int width) {
    QByteArray out;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.append(static_cast<char>((value >> shift) & 0xFF));
    }
    return out;
}

// A binary plist of the given objects, written as they stand (references take three bytes);
// the first is the top object.
QByteArray binaryPlist(const std::vector<QByteArray>& objects) {
    // Layout: the header, the objects back to back, a table of 3-byte offsets, then the 32-byte
    // trailer (six zero bytes, offset size 3, reference size 3, then object count, top index 0 and
    // table offset as 8 bytes each). Each offset is out.size() before its object is appended, so
    // the first object sits at 8.
    QByteArray out("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        table += bigEndian(static_cast<quint64>(out.size()), 3);
        out += object;
    }
    const quint64 tableOffset = static_cast<quint64>(out.size());
    out += table + QByteArray(6, '\0') + char(3) + char(3) + bigEndian(objects.size(), 8) +
           bigEndian(0, 8) + bigEndian(tableOffset, 8);
    return out;
}

// Objects that are arrays of references; an empty list is an empty array.
QByteArray binaryPlistOfArrays(const std::vector<std::vector<quint64>>& arrays) {
    std::vector<QByteArray> objects;
    for (const std::vector<quint64>& refs : arrays) {
        QByteArray object;
        // Fewer than 15 references fit in the marker's low nibble (two give 0xA2). From 15 on, the
        // nibble is 0xF and the count follows as an integer object, 0x13 marking an 8-byte
        // integer.
        if (refs.size() < 15) {
            object.append(static_cast<char>(0xA0 | refs.size()));
        } else {
            object.append(static_cast<char>(0xAF));
            object.append(static_cast<char>(0x13));
            object += bigEndian(refs.size(), 8);
        }
        for (quint64 ref : refs) {
            object += bigEndian(ref, 3);
        }
        objects.push_back(object);
    }
    return binaryPlist(objects);
}

} // namespace

TEST(PropertyList, HostileFilesAreRefusedBeforeTheyAreParsed) {
    // Deep enough to exhaust the stack of a recursive reader, small enough for the size limit.
    constexpr int kDeep = 100000;
    // chain[i] refers to i + 1 and the last array stays empty, so the arrays nest kDeep levels.
    std::vector<std::vector<quint64>> chain(kDeep);
    for (int i = 0; i + 1 < kDeep; ++i) {
        chain[i] = {quint64(i + 1)};
    }
    // Twelve arrays of fourteen references to the next: 14^12 objects once followed.
    std::vector<std::vector<quint64>> fan(13);
    for (int i = 0; i < 12; ++i) {
        fan[i] = std::vector<quint64>(14, quint64(i + 1));
    }
    // One 4000-byte text referred to 9,990 times: few objects, 40 MB once followed.
    QByteArray wide = QByteArray("\xAF\x13") + bigEndian(9990, 8);
    for (int i = 0; i < 9990; ++i) {
        wide += bigEndian(1, 3);
    }
    // 0x5F marks an ASCII string whose length follows as an integer object; 0x11 is a 2-byte
    // integer, here 4000.
    const QByteArray longText = QByteArray("\x5F\x11") + bigEndian(4000, 2) + QByteArray(4000, 'a');
    QByteArray deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < kDeep; ++i) {
        deepXml += "<array>";
    }
    // Each case names the input, gives its bytes, and gives a fragment the error text must
    // contain. In the key cases, 0xD1 is a one-entry dictionary whose key is object 1: a one-byte
    // string holding a NUL, or the integer 1 (0x10 0x01). {{0}} is an array that refers to itself,
    // and {{7}} refers past the only object.
    struct Case {
        const char* name;
        QByteArray data;
        const char* reason;
    } cases[] = {
        {"deep XML", deepXml, "nested deeper"},
        {"deep binary", binaryPlistOfArrays(chain), "nested deeper"},
        {"one object referred to again and again", binaryPlistOfArrays(fan), "more than"},
        {"one long text referred to again and again", binaryPlist({wide, longText}),
         "once its references are followed"},
        {"an array holding itself", binaryPlistOfArrays({{0}}), "contains itself"},
        {"a reference past the objects", binaryPlistOfArrays({{7}}), "past its objects"},
        {"too large", QByteArray(PropertyList::kMaxBytes + 1, ' '), "larger than"},
        // The parser keeps a NUL inside a string and asserts when the string is read.
        {"a NUL in an XML string", QByteArray("<plist><string>a\0b</string></plist>", 35), "NUL"},
        {"a NUL referred to in XML", "<plist><string>a&#0;b</string></plist>", "NUL"},
        {"a NUL in a binary key",
         binaryPlist({QByteArray("\xD1") + bigEndian(1, 3) + bigEndian(2, 3),
                      QByteArray("\x51\0", 2), QByteArray("\x50")}),
         "not a plain string"},
        {"a key that is not a string",
         binaryPlist(
             {QByteArray("\xD1") + bigEndian(1, 3) + bigEndian(1, 3), QByteArray("\x10\x01")}),
         "not a plain string"},
    };
    for (const Case& c : cases) {
        // Any failure message names the case.
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PropertyList::fromData(c.data, &error).isValid());
        // The reason comes back through the error out-parameter, not only as an invalid result.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }

    // Within the limits the same shapes read as they should.
    EXPECT_EQ(PropertyList::fromData(binaryPlistOfArrays({{1, 1}, {}})).toList().size(), 2);
    // Two references to the 4000-byte text stay within the expansion limit, and the second element
    // reads back whole.
    EXPECT_EQ(PropertyList::fromData(
                  binaryPlist({QByteArray("\xA2") + bigEndian(1, 3) + bigEndian(1, 3), longText}))
                  .toList()
                  .value(1)
                  .toString()
                  .size(),
              4000);
    // Each level also holds "<array>" inside a comment and inside CDATA; these must not count as
    // nesting. Eleven arrays are opened in all and eleven closed.
    QByteArray fine = "<plist><array>";
    for (int i = 0; i < 10; ++i) {
        fine += "<!-- <array> --><array><string><![CDATA[<array>]]></string>";
    }
    fine += QByteArray("</array>").repeated(11) + "</plist>";
    QString error;
    EXPECT_TRUE(PropertyList::fromData(fine, &error).isValid()) << error.toStdString();

    // A file that is missing reports nothing; a damaged one says why.
    TestEnvironment env;
    // A missing file gives an invalid value with no error text; the deep document refused above,
    // once written to a file, does fill it.
    EXPECT_FALSE(PropertyList::readFile(env.home() + "/missing.plist", &error).isValid());
    EXPECT_TRUE(error.isEmpty());
    TestEnvironment::writeFile(env.home() + "/deep.plist", deepXml);
    EXPECT_FALSE(PropertyList::readFile(env.home() + "/deep.plist", &error).isValid());
    EXPECT_FALSE(error.isEmpty());
}

TEST(UserDefaults, FileAndFolderAreTheUsersAlone) {
    TestEnvironment env;
    // Returns the permission bits, or 01000 when stat fails, a value that masking with 0777 never
    // gives, so a missing path matches no expected mode.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777
                                                                       : 01000u;
    };
    // Setting a value creates the file and its folder under the test's home.
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    const QString file = UserDefaults::fileName();
    const QString folder = QFileInfo(file).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(file.startsWith(env.home()));
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(folder), 0700u);

    // Left open by an earlier version: narrowed on the next use, reading included.
    ::chmod(QFile::encodeName(file).constData(), 0644);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("passwordSession")), "c2VjcmV0");
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
    UserDefaults::remove(QStringLiteral("passwordSession"));
}

namespace {
// Records each callback as text so a whole parse can be compared as one joined string.
class RecordingParser : public XmlEventParser {
public:
    QStringList events;

protected:
    void startElement(const QString& name, const QMap<QString, QString>& attributes) override {
        // A missing id attribute gives an empty value, which is why "start b " ends in a space.
        events << QStringLiteral("start %1 %2").arg(name, attributes.value("id"));
    }
    void endElement(const QString& name) override { events << "end " + name; }
    // Whitespace-only runs are dropped, so formatting between elements does not show in the
    // events.
    void characters(const QString& text) override {
        if (!text.trimmed().isEmpty()) {
            events << "chars " + text;
        }
    }
    void parseError(const QString&) override { events << "error"; }
};
} // namespace

TEST(XmlEventParser, ReportsPrefixedNamesAttributesAndErrors) {
    RecordingParser parser;
    // The prefixed name arrives as written, and &amp; arrives as its own characters event between
    // t and u.
    EXPECT_TRUE(parser.parse("<soap:a id=\"x\"><b>t&amp;u</b></soap:a>"));
    EXPECT_EQ(parser.events.join('|'),
              "start soap:a x|start b |chars t|chars &|chars u|end b|end soap:a");

    RecordingParser broken;
    // The unclosed <a> makes parse return false, and the error is the last event.
    EXPECT_FALSE(broken.parse("<a><b>v</b>"));
    EXPECT_EQ(broken.events.last(), "error");
}

TEST(XmlEventParser, TextIsNotDecodedASecondTime) {
    // Joins the text of all chars events, dropping the six-character "chars " prefix.
    const auto characters = [](const QStringList& events) {
        QString all;
        for (const QString& event : events) {
            if (event.startsWith(QLatin1String("chars "))) {
                all += event.mid(6);
            }
        }
        return all;
    };
    // Decoded once already: the declaration's encoding must not be applied again.
    RecordingParser text;
    // parseText takes text that is already decoded, so the declared ISO-8859-1 must be ignored and
    // é must arrive unchanged.
    EXPECT_TRUE(text.parseText(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\u00e9</a>")));
    EXPECT_EQ(characters(text.events), QStringLiteral("caf\u00e9"));

    // Bytes are decoded as they declare.
    RecordingParser bytes;
    // parse takes bytes, so 0xE9 is decoded as ISO-8859-1 declares, giving é.
    EXPECT_TRUE(
        bytes.parse(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xe9</a>")));
    EXPECT_EQ(characters(bytes.events), QStringLiteral("caf\u00e9"));
}

TEST(SystemFolders, MachinePathsSitUnderQuorRoot) {
    TestEnvironment env;
    // Machine paths are built under the environment's quorRoot.
    EXPECT_EQ(QString::fromStdString(SystemFolders::spoolFolder("ann").string()),
              env.quorRoot() + "/var/spool/QuorQueue/ann");
    EXPECT_EQ(QString::fromStdString(SystemFolders::jobAccountingTable().string()),
              env.quorRoot() + "/etc/ZEPWORK/ZEJA.prefs");
    // With QUOR_ROOT set to "/", the path comes out with a single leading slash, not a doubled
    // one.
    qputenv("QUOR_ROOT", "/");
    EXPECT_EQ(SystemFolders::systemPreferencePlist().string(),
              "/etc/quor/com.quor.preference.plist");
}
