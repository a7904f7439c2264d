/*
 * Finds the document name a job file carries without reading the whole job. It opens the path
 * without following a link or blocking, refuses anything but a regular file, and reads at most
 * kHeadBytes from the start. It then parses the first "@PJL JOB NAME" line found there: the value
 * after its first "=" is trimmed, a quoted value is cut at its closing quote, and the bytes are
 * decoded as UTF-8 or else Latin-1. Every failure along the way answers an empty string.
 */
#include "client/store/SpoolJobName.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every return path of of(), early ones included; -1 means there is
// nothing to close.
struct FdClose {
    int fd = -1;
    ~FdClose() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Strips only spaces and tabs; line breaks are already cut off before this is called.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// UTF-8 when the bytes are valid UTF-8, else one character per byte, as the job readers decode.
QString decoded(std::string_view bytes) {
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    return utf8.hasError() ? QString::fromLatin1(raw) : text;
}

} // namespace

QString SpoolJobName::of(const QString& path) {
    if (path.isEmpty()) {
        return QString();
    }
    // O_NOFOLLOW makes open fail on a link; O_NONBLOCK keeps a FIFO from stalling the open, and
    // the S_ISREG check then turns the FIFO away.
    const FdClose file{::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return QString();
    }
    QByteArray head(kHeadBytes, Qt::Uninitialized);
    // May read fewer bytes than asked; only the bytes read are searched. A 300-byte file gives
    // read = 300.
    const ssize_t read = ::pread(file.fd, head.data(), static_cast<size_t>(head.size()), 0);
    if (read <= 0) {
        return QString();
    }
    const std::string_view bytes(head.constData(), static_cast<std::size_t>(read));
    const std::size_t at = bytes.find("@PJL JOB NAME");
    if (at == std::string_view::npos) {
        return QString();
    }
    std::string_view line = bytes.substr(at);
    // The line ends at the first CR or LF; with neither, it runs to the end of the bytes read.
    line = line.substr(0, line.find_first_of("\r\n"));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return QString();
    }
    // Example: `@PJL JOB NAME = "Report.pdf" DISPLAY="x"` leaves `"Report.pdf" DISPLAY="x"` after
    // the first "=" and the trim, and the quote handling then leaves `Report.pdf`.
    std::string_view value = trimmed(line.substr(equals + 1));
    if (!value.empty() && value.front() == '"') {
        // The name is the quoted text; more of the job's settings may follow it on the line.
        value.remove_prefix(1);
        const std::size_t close = value.find('"');
        if (close == std::string_view::npos) {
            return QString(); // no whole name to tell
        }
        value = value.substr(0, close);
    }
    // The inner trim strips spaces and tabs inside the quotes; QString::trimmed then strips any
    // other whitespace left after decoding.
    return decoded(trimmed(value)).trimmed();
}
