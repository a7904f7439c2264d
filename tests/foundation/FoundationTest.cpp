#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopThread.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/foundation/XmlEventParser.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Logger, LineCarriesDateTimeProcessIdsAndMessage) {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    const QString line =
        Logger::formatLine(when, QStringLiteral("CRUFile:: compressLogFile: starts"));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                R"(^2026-03-04 05:06:07\.089 \S+\[\d+:\d+\] CRUFile:: compressLogFile: starts$)"))
            .match(line)
            .hasMatch())
        << line.toStdString();
}

TEST(NotificationCenter, DeliversSynchronouslyToObserversOfTheNameOnly) {
    NotificationCenter center;
    QStringList seen;
    auto first = center.addObserver(
        QStringLiteral("enableViews"),
        [&](const QString& name, const QVariantMap&) { seen << QStringLiteral("first:") + name; });
    {
        NotificationObserver scoped(
            QStringLiteral("enableViews"),
            [&](const QString&, const QVariantMap& info) {
                seen << QStringLiteral("scoped:") + info.value("k").toString();
            },
            center);
        center.addObserver(QStringLiteral("other"),
                           [&](const QString&, const QVariantMap&) { seen << "other"; });
        center.post(QStringLiteral("enableViews"), {{"k", "v"}});
        EXPECT_EQ(seen, QStringList({"first:enableViews", "scoped:v"}));
    }
    seen.clear();
    center.removeObserver(first);
    center.post(QStringLiteral("enableViews"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(center.hasObservers(QStringLiteral("other")));
    EXPECT_FALSE(center.hasObservers(QStringLiteral("enableViews")));
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhileBeingCalled) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::ObserverId id = 0;
    id = center.addObserver("n", [&](const QString&, const QVariantMap&) {
        ++calls;
        center.removeObserver(id);
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(MainThread, RunsAtOnceOnTheMainThreadAndWaitsFromAWorker) {
    bool ranInline = false;
    MainThread::run([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> workerDone{false};
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> effectSeenAfterReturn{false};
    std::thread worker([&] {
        int effect = 0;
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
    thread.invokeBlocking([&] {
        onThread = QThread::currentThread() == &thread;
        auto* timer = new QTimer(thread.context());
        QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
        timer->start(5);
    });
    EXPECT_TRUE(onThread);
    EXPECT_TRUE(RunLoop::spinUntil([&] { return ticks.load() >= 3; }, 5000));
    thread.stopLoop();
}

TEST(PropertyList, EveryValueKindSurvivesXmlAndBinary) {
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
    EXPECT_FALSE(PropertyList::fromData("not a plist").isValid());
}

namespace {
class RecordingParser : public XmlEventParser {
public:
    QStringList events;

protected:
    void startElement(const QString& name, const QMap<QString, QString>& attributes) override {
        events << QStringLiteral("start %1 %2").arg(name, attributes.value("id"));
    }
    void endElement(const QString& name) override { events << "end " + name; }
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
    EXPECT_TRUE(parser.parse("<soap:a id=\"x\"><b>t&amp;u</b></soap:a>"));
    EXPECT_EQ(parser.events.join('|'),
              "start soap:a x|start b |chars t|chars &|chars u|end b|end soap:a");

    RecordingParser broken;
    EXPECT_FALSE(broken.parse("<a><b>v</b>"));
    EXPECT_EQ(broken.events.last(), "error");
}

TEST(SystemFolders, MachinePathsSitUnderQuorRoot) {
    TestEnvironment env;
    EXPECT_EQ(QString::fromStdString(SystemFolders::spoolFolder("ann").string()),
              env.quorRoot() + "/var/spool/QuorQueue/ann");
    EXPECT_EQ(QString::fromStdString(SystemFolders::jobAccountingTable().string()),
              env.quorRoot() + "/etc/ZEPWORK/ZEJA.prefs");
    qputenv("QUOR_ROOT", "/");
    EXPECT_EQ(SystemFolders::systemPreferencePlist().string(),
              "/etc/quor/com.quor.preference.plist");
}
