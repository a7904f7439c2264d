// The bundle's configuration files as the client reads them at start: the properties file and
// the location file. Input: the properties text, a NUL, the location text.
#include "client/state/BundleConfig.h"
#include "client/store/QuorReadConfig.h"
#include "fuzz/FuzzFolder.h"
#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A set zone spares each local time a look at the zone file.
    qputenv("TZ", "UTC");
    Bundle::main().setResourceFolderForTesting(fuzzFolder().path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    writeFile(fuzzFolder().filePath(QStringLiteral("config.properties")),
              split < 0 ? input : input.left(split));
    writeFile(fuzzFolder().filePath(QStringLiteral("LOCA.xml")),
              split < 0 ? QByteArray() : input.mid(split + 1));
    // Each run reads afresh, as a new process would.
    BundleConfig::shared().reset();
    QuorReadConfig reader;
    reader.readConfig();
    reader.storeConfigValue();
    // The XML library keeps a copy of the last error between runs; freed here, a run's
    // allocations and frees balance and the fuzzer does not run the input again to look for a
    // leak that is not there.
    xmlResetLastError();
    return 0;
}
