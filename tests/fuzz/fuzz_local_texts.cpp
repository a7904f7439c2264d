// Texts of the machine the client reads: os-release, the directory tool's output, the SSH key
// file and the names in the spool folder. The first byte picks the reader; the rest is its
// input. 0: an os-release text; 1: the directory tool's output; 2: a private key's text;
// 3: NUL-separated names of files placed in a spool folder (the first 24).
#include "client/pipeline/intake/SpoolScanner.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/DirectoryAccount.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/net/SshKey.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void readOsRelease(const QByteArray& input) {
    for (const QString& key : {QStringLiteral("NAME"), QStringLiteral("VERSION_ID")}) {
        const QString value = SystemVersion::osReleaseValueIn(input, key);
        // One line's value, never more.
        require(!value.contains(QLatin1Char('\n')));
        require(value.size() <= input.size());
    }
    // A plain assignment in front is found as it stands.
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray first = lineEnd < 0 ? input : input.left(lineEnd);
    bool plain = !first.isEmpty();
    for (const char c : first) {
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.');
    }
    if (plain) {
        require(SystemVersion::osReleaseValueIn("VERSION_ID=" + input, "VERSION_ID") ==
                QString::fromLatin1(first));
    }
}

void readDirectoryOutput(const QByteArray& input) {
    const QString output = QString::fromUtf8(input);
    const QString sid = DirectoryAccount::sidFromOutput(output);
    // The output's first word: words end at white space as the tool writes it (ASCII).
    const auto isBlank = [](QChar c) {
        return c == QLatin1Char(' ') || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
    };
    qsizetype start = 0;
    while (start < output.size() && isBlank(output.at(start))) {
        ++start;
    }
    qsizetype end = start;
    while (end < output.size() && !isBlank(output.at(end))) {
        ++end;
    }
    require(sid == output.mid(start, end - start));
}

void readKey(const QByteArray& input) {
    QString error;
    const std::optional<SshKey> key = SshKey::fromPrivateKeyText(input, &error);
    require(key.has_value() == error.isEmpty());
    if (key) {
        require(key->form() == QLatin1String("OpenSSH") || key->form() == QLatin1String("PEM"));
        require(key->text() == input.trimmed() + '\n');
        require(!key->text().contains("Proc-Type: 4,ENCRYPTED"));
    }
}

void listSpoolFolder(const QByteArray& input) {
    const QString folder = fuzzFolder().filePath(QStringLiteral("spool"));
    // Removed by its bytes: a name that is no valid text has no QString that reaches it.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(folder).toStdString(), ignored);
    require(QDir().mkpath(folder));
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    require(folderFd >= 0);
    QSet<QByteArray> placed;
    const QList<QByteArray> names = input.split('\0').mid(0, 24);
    for (const QByteArray& name : names) {
        if (name.isEmpty() || name.size() > 255 || name == "." || name == ".." ||
            name.contains('/')) {
            continue;
        }
        // Some names are folders or links, which never count.
        const char kind = name.at(name.size() - 1) == 'd' ? 'd' : name.at(0) == 'l' ? 'l' : 'f';
        bool made = false;
        if (kind == 'd') {
            made = ::mkdirat(folderFd, name.constData(), 0700) == 0;
        } else if (kind == 'l') {
            made = ::symlinkat("/etc/hostname", folderFd, name.constData()) == 0;
        } else {
            const int fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            made = fd >= 0 && ::close(fd) == 0;
            if (made && !name.startsWith('.') &&
                (name.endsWith(".ps") || name.endsWith(".metadata"))) {
                placed.insert(name);
            }
        }
    }
    ::close(folderFd);

    const QList<SpoolScanner::Entry> entries = SpoolScanner::listEntries(folder);
    // Regular files of the job suffixes only, each by a name that opens it; every file whose name
    // is valid text among them (one that is not is renamed, unless its new name is taken).
    require(entries.size() <= placed.size());
    QSet<QByteArray> listed;
    for (const SpoolScanner::Entry& entry : entries) {
        const QByteArray name = QFile::encodeName(entry.name);
        require(QFile::decodeName(name) == entry.name);
        require(QFileInfo(folder + QLatin1Char('/') + entry.name).isFile());
        listed.insert(name);
    }
    for (const QByteArray& name : placed) {
        require(QFile::encodeName(QFile::decodeName(name)) != name || listed.contains(name));
    }
    for (const SpoolScanner::Entry& job : SpoolScanner::jobFiles(entries)) {
        const SpoolScanner::Kind kind = SpoolScanner::kindOf(job.name);
        require(kind == SpoolScanner::Kind::PostScriptJob ||
                kind == SpoolScanner::Kind::PdfMetadata);
        require(job.name.endsWith(QLatin1String(".ps")) ||
                job.name.endsWith(QLatin1String(".pdf.ps.metadata")));
        require(!job.name.endsWith(QLatin1String(".pdf.ps")));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A set zone spares each local time a look at the zone file.
    qputenv("TZ", "UTC");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static void (*const readers[])(const QByteArray&) = {readOsRelease, readDirectoryOutput,
                                                         readKey, listSpoolFolder};
    runPickedReader(data, size, readers);
    return 0;
}
