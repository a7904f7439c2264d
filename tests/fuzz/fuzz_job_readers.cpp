// Spool files as the client classifies and reads them: the PostScript and PCL queues' job
// streams and the PDF queue's metadata file. The first byte picks the way in; the rest is the
// file. 0: a job stream through the classifier and the PostScript or PCL reader, as a spool
// file (the slow way: a file and the job store each run); 1: a metadata file the same way;
// 2: the job stream's lines straight into the PostScript reader's parser; 3: the metadata
// lines straight into the PDF reader's parser.
#include "client/pipeline/intake/PDFPrinterReadFile.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/pipeline/intake/R450PrinterReadFile.h"
#include "fuzz/FuzzFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A set zone spares each local time a look at the zone file.
    qputenv("TZ", "UTC");
    // The readers put what they find on the job's row: the store lives in memory here.
    useFuzzFolderAsHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int way = data[0] & 3;
    if (way >= 2) {
        const QByteArray text(reinterpret_cast<const char*>(data) + 1,
                              static_cast<qsizetype>(size - 1));
        QList<QByteArray> lines = text.split('\n');
        for (QByteArray& line : lines) {
            line += '\n';
        }
        if (way == 2) {
            R450PrinterReadFile().parseR450DriverElements(lines);
        } else {
            PDFPrinterReadFile().parsePdfDriverElements(lines);
        }
        return 0;
    }
    const bool metadata = way == 1;
    const QString path = fuzzFolder().filePath(metadata ? QStringLiteral("job.pdf.ps.metadata")
                                                        : QStringLiteral("job.ps"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data) + 1, static_cast<qint64>(size - 1)) <
                0) {
            std::abort();
        }
    }
    PrinterDeterminationController::sharedInstanceBackground().determinePrinter(path);
    QFile::remove(path);
    return 0;
}
