// Spool files as the client classifies and reads them: the PostScript and PCL queues' job
// streams and the PDF queue's metadata file. The first byte picks the kind of file (even: a
// job stream, odd: a metadata file); the rest is the file.
#include "client/core/PrinterDeterminationController.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> gHome;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers put what they find on the job's row: the store lives in memory here.
    gHome = std::make_unique<QTemporaryDir>(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/quor-fuzz-XXXXXX")
                                                  : QDir::tempPath() + "/quor-fuzz-XXXXXX");
    if (!gHome->isValid()) {
        std::abort();
    }
    qputenv("HOME", gHome->path().toUtf8());
    qputenv("XDG_DATA_HOME", QByteArray());
    qputenv("XDG_CONFIG_HOME", QByteArray());
    std::atexit([] { gHome.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool metadata = (data[0] & 1) != 0;
    const QString path = gHome->filePath(metadata ? QStringLiteral("job.pdf.ps.metadata")
                                                  : QStringLiteral("job.ps"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data) + 1, static_cast<qint64>(size - 1)) < 0) {
            std::abort();
        }
    }
    PrinterDeterminationController::sharedInstanceBackground().determinePrinter(path);
    QFile::remove(path);
    return 0;
}
