// How does reading a service reply grow with its size? Reads replies whose one field holds
// 1, 2, 4 and 8 MB of "&amp;" (every entity a character run of its own) with the escaped-
// payload reader, and with the bare XML event parser as the floor, in turn (the side that starts
// turning with the rounds), and prints the best wall time of each, the time per MB, the ratio to
// the floor and the machine's load. A linear reader keeps the time per MB flat. Reports only;
// asserts nothing.
//
//   bench_reply_readers [sizes in MB...]    default 1 2 4 8
#include "BenchSupport.h"
#include "client/service/EscapedPayloadReader.h"
#include "platform/foundation/XmlEventParser.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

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
    std::printf("%8s %14s %12s %14s %8s  %s\n", "MB", "reader ms", "ms per MB", "parser ms",
                "ratio", "load");
    for (const int mb : sizes) {
        const QString reply = QStringLiteral("<r><return><releaseCode>") +
                              QStringLiteral("&amp;").repeated(mb * 1024 * 1024 / 5) +
                              QStringLiteral("</releaseCode></return></r>");
        std::vector<bench::Side> sides{
            {"reader",
             [&] {
                 EscapedPayloadReader read([](const QString&, const QString&) { return true; });
                 read.read(reply);
                 return true;
             },
             {}},
            {"parser",
             [&] {
                 BareParser().parseText(reply);
                 return true;
             },
             {}},
        };
        bench::LoadSpan load;
        bench::alternate(sides, 3, &load);
        const double reader = *std::min_element(sides[0].times.begin(), sides[0].times.end());
        const double parser = *std::min_element(sides[1].times.begin(), sides[1].times.end());
        std::printf("%8d %14.1f %12.1f %14.1f %8.2f  %s\n", mb, reader, reader / mb, parser,
                    reader / parser, load.text().constData());
    }
    return 0;
}
