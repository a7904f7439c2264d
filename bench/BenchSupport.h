#pragma once

// What the benchmark programs share: the generated print job, the tools they compare against,
// and medians over rounds in which the two sides alternate, so a machine that gets busier
// during the run slows both alike.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <utime.h>

namespace bench {

// Text pages with an embedded grey raster on each, as a PostScript job of a scanned form has.
inline bool writePostScriptJob(const QString& path, qint64 megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    static const char* const words[] = {"school", "report",  "budget", "field", "trip",   "draft",
                                        "campus", "release", "colour", "sheet", "quarter"};
    QRandomGenerator random(42);
    file.write("%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n");
    const qint64 target = megabytes * 1024 * 1024;
    qint64 page = 0;
    while (file.size() < target) {
        ++page;
        QByteArray chunk =
            "%%Page: " + QByteArray::number(page) + ' ' + QByteArray::number(page) + '\n';
        for (int line = 0; line < 40; ++line) {
            chunk += "72 " + QByteArray::number(740 - line * 17) + " moveto (";
            for (int w = 0; w < 9; ++w) {
                chunk += words[random.bounded(11)];
                chunk += ' ';
            }
            chunk += ") show\n";
        }
        QByteArray raster(16 * 1024, Qt::Uninitialized);
        for (char& byte : raster) {
            // A grey scan: mostly near-white with noise, which compresses but not to nothing.
            byte = static_cast<char>(random.bounded(8) == 0 ? random.bounded(256)
                                                            : 240 + random.bounded(16));
        }
        chunk += "<~" + raster.toBase64() + "~>\nshowpage\n";
        file.write(chunk);
    }
    file.write("%%Trailer\n%%Pages: " + QByteArray::number(page) + "\n%%EOF\n");
    return true;
}

// A job file the poll finds too old to send on its own: a PostScript head, last written
// `secondsOld` seconds ago.
inline bool writeOldJob(const QString& path, qint64 secondsOld) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write("%!PS\n");
    file.close();
    const auto when = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - secondsOld);
    utimbuf times{when, when};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

// Bytes that do not compress, as a compressed job is.
inline bool writeNoise(const QString& path, qint64 megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QRandomGenerator random(7);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 i = 0; i < megabytes; ++i) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
    return true;
}

// Runs a program with an argument list; true on a clean exit 0.
inline bool runTool(const QString& program, const QStringList& arguments,
                    const QString& output = {}) {
    QProcess process;
    if (!output.isEmpty()) {
        process.setStandardOutputFile(output);
    }
    process.start(program, arguments);
    return process.waitForFinished(1800000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

inline bool hasTool(const QString& program) {
    QProcess process;
    process.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("command -v \"$0\""), program});
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Wall time of one run in milliseconds, or a negative number when it failed.
inline double timeMs(const std::function<bool()>& once) {
    QElapsedTimer clock;
    clock.start();
    if (!once()) {
        return -1;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The machine's load (the one-minute average of /proc/loadavg), or -1 when unknown.
inline double loadNow() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool ok = false;
    const double load = file.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}

// The load over a measurement, printed beside its figures: other work on the machine (a build,
// a fuzzer at low priority) slows a side as much as the code under test does.
class LoadSpan {
public:
    LoadSpan() : low_(loadNow()), high_(low_) {}
    // Takes the load now into the span.
    void note() {
        const double now = loadNow();
        low_ = std::min(low_, now);
        high_ = std::max(high_, now);
    }
    // "load 3.1-4.2", the load now taken in.
    QByteArray text() {
        note();
        if (high_ - low_ < 0.05) {
            return "load " + QByteArray::number(high_, 'f', 1);
        }
        return "load " + QByteArray::number(low_, 'f', 1) + '-' + QByteArray::number(high_, 'f', 1);
    }

private:
    double low_;
    double high_;
};

// Each round runs every side once, in turn; the medians of each side's times. The side that
// starts a round turns with the rounds, so no side always runs right after the same other one
// (just after a side that wrote 100 MB, the disk's writeback is still busy).
struct Side {
    const char* name;
    std::function<bool()> once;
    std::vector<double> times;
};
inline bool alternate(std::vector<Side>& sides, int rounds, LoadSpan* load = nullptr) {
    const std::size_t count = sides.size();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < count; ++k) {
            Side& side = sides[(static_cast<std::size_t>(round) + k) % count];
            const double ms = timeMs(side.once);
            if (ms < 0) {
                std::printf("  %s failed\n", side.name);
                return false;
            }
            side.times.push_back(ms);
        }
        if (load != nullptr) {
            load->note();
        }
    }
    return true;
}

inline const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

} // namespace bench
