/*
 * Opens a PPD, either from a local path or by fetching a queue's PPD from a print server, and
 * hands it back as an owning PpdFile, or null with a message in *error when error is given.
 * openFromQueue checks the queue name first, has cupsGetPPD3 write the PPD to a temporary file,
 * opens that file through openFile and then unlinks it.
 */
#include "platform/printdialog/PpdFile.h"

#include "platform/printdialog/CupsConnection.h"
#include "platform/printdialog/PdeTrace.h"

#include <QFile>
#include <cups/cups.h>
#include <unistd.h>

namespace {

// Call it right after a failed ppdOpenFile: ppdLastError reports libcups' most recent PPD error,
// which a later PPD call would replace.
QString ppdErrorText(const QString& path) {
    int line = 0;
    const ppd_status_t status = ppdLastError(&line);
    return QStringLiteral("cannot open PPD %1: %2 (line %3)")
        .arg(path, QString::fromUtf8(ppdErrorString(status)))
        .arg(line);
}

} // namespace

std::unique_ptr<PpdFile> PpdFile::openFile(const QString& path, QString* error) {
    PDE_TRACE("PpdFile", "openFile");
    const QByteArray name = QFile::encodeName(path);
    ppd_file_t* ppd = ppdOpenFile(name.constData());
    if (!ppd) {
        if (error) {
            *error = ppdErrorText(path);
        }
        return nullptr;
    }
    auto file = std::make_unique<PpdFile>();
    file->ppd_.reset(ppd);
    return file;
}

bool PpdFile::isValidQueueName(const QString& queue) {
    const QByteArray bytes = queue.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 64 two-byte characters make 128 bytes and are
    // refused.
    if (bytes.isEmpty() || bytes.size() > 127) {
        return false;
    }
    for (const char c : bytes) {
        // Compared unsigned so the bytes of non-ASCII characters (0x80 and up) pass; as a signed
        // char they would be negative and fall under the blank test.
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7f || c == '/' || c == '\\' || c == '?' || c == '\'' || c == '"' ||
            c == '#') {
            return false;
        }
    }
    return true;
}

std::unique_ptr<PpdFile> PpdFile::openFromQueue(CupsConnection& connection, const QString& queue,
                                                QString* error) {
    PDE_TRACE("PpdFile", "openFromQueue");
    if (!isValidQueueName(queue)) {
        if (error) {
            *error = QStringLiteral("\"%1\" is not a queue name").arg(queue);
        }
        return nullptr;
    }
    const QByteArray name = queue.toUtf8();
    // An empty path asks cupsGetPPD3 to create a temporary file and write its name back here; a
    // modification time of 0 asks for the PPD unconditionally.
    char path[1024] = "";
    time_t modified = 0;
    const http_status_t status =
        cupsGetPPD3(connection.get(), name.constData(), &modified, path, sizeof path);
    if (status != HTTP_STATUS_OK || path[0] == '\0') {
        if (error) {
            *error = QStringLiteral("cannot get the PPD of queue %1 from %2: %3")
                         .arg(queue, connection.server(), QString::fromUtf8(cupsLastErrorString()));
        }
        return nullptr;
    }
    auto file = openFile(QFile::decodeName(path), error);
    // Unlinked whether or not openFile succeeded.
    unlink(path);
    return file;
}
