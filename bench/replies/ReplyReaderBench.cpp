// How does reading a service reply grow with its size? Reads replies whose one field holds
// 1, 2, 4 and 8 MB of "&amp;" (every entity a character run of its own) with the escaped-
// payload reader, and with the bare XML event parser as the floor, and prints the best wall
// time of several runs, the time per MB and the ratio to the floor. A linear reader keeps the
// time per MB flat. Reports only; asserts nothing.
//
//   bench_reply_readers [sizes in MB...]    default 1 2 4 8
#include "client/service/EscapedPayloadReader.h"
#include "platform/foundation/XmlEventParser.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

double bestMs(int runs, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The parser alone, with handlers that keep nothing.
class BareParser : public XmlEventParser {};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes << std::atoi(argv[i]);
    }
    if (sizes.isEmpty()) {
        sizes = {1, 2, 4, 8};
    }
    std::printf("%8s %14s %12s %14s %8s\n", "MB", "reader ms", "ms per MB", "parser ms", "ratio");
    for (const int mb : sizes) {
        const QString reply = QStringLiteral("<r><return><releaseCode>") +
                              QStringLiteral("&amp;").repeated(mb * 1024 * 1024 / 5) +
                              QStringLiteral("</releaseCode></return></r>");
        const double reader = bestMs(3, [&] {
            EscapedPayloadReader read([](const QString&, const QString&) { return true; });
            read.read(reply);
        });
        const double parser = bestMs(3, [&] { BareParser().parseText(reply); });
        std::printf("%8d %14.1f %12.1f %14.1f %8.2f\n", mb, reader, reader / mb, parser,
                    reader / parser);
    }
    return 0;
}
