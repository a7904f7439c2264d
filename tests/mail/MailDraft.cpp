/*
 * Parses a raw MIME message back into a MailDraft, the same way a mail program would read it. The
 * header block runs up to the first blank line; its fields are unfolded and keyed by lower-case
 * name. A multipart body is cut into parts at its boundary lines. The first part becomes the text
 * and every later part becomes an attachment, base64-decoded where its header says so. The draft
 * is marked valid only when the closing boundary is reached. Beside the parser sit helpers for
 * encoded header words, `--attach` argument lists and owner-only file permissions.
 */
#include "mail/MailDraft.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Only a CRLF followed by a space counts as a fold, so "Subject: a\r\n b" reads as "subject" → "a
// b". Lines are then split on LF with any trailing CR dropped. A line without a colon, or one
// starting with a colon, is skipped. A repeated field name keeps the last value, because
// QMap::insert replaces.
QMap<QByteArray, QByteArray> parseHeaders(const QByteArray& block) {
    QMap<QByteArray, QByteArray> headers;
    QByteArray unfolded = block;
    unfolded.replace("\r\n ", " ");
    for (const QByteArray& line : unfolded.split('\n')) {
        const QByteArray trimmedLine = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype colon = trimmedLine.indexOf(':');
        if (colon > 0) {
            headers.insert(trimmedLine.left(colon).toLower(), trimmedLine.mid(colon + 1).trimmed());
        }
    }
    return headers;
}

// Only the double-quoted form name="value" is found, and the first match wins. Without it the
// result is an empty array.
QByteArray parameter(const QByteArray& value, const QByteArray& name) {
    const QRegularExpression pattern(
        QStringLiteral("%1=\"([^\"]*)\"").arg(QString::fromLatin1(name)));
    const auto match = pattern.match(QString::fromLatin1(value));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

} // namespace

// A value with no UTF-8 B encoded word is returned as UTF-8 text unchanged. Otherwise the base64
// payloads of every such word are joined before the UTF-8 decode, so a character split across two
// words comes back whole. Any text between or around the words is dropped.
QString MailDraft::decodeHeader(const QByteArray& value) {
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    QByteArray decoded;
    auto it = word.globalMatch(QString::fromLatin1(value));
    if (!it.hasNext()) {
        return QString::fromUtf8(value);
    }
    while (it.hasNext()) {
        decoded += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    }
    return QString::fromUtf8(decoded);
}

MailDraft MailDraft::read(const QByteArray& raw) {
    MailDraft draft;
    draft.raw = raw;
    // Without a blank line ending the headers, the draft carries only raw and stays invalid.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) {
        return draft;
    }
    draft.headerBlock = raw.left(end);
    draft.headers = parseHeaders(draft.headerBlock);
    // A mail without a boundary parameter is not read past its headers, so text and attachments
    // stay empty.
    const QByteArray boundary = parameter(draft.headers.value("content-type"), "boundary");
    if (boundary.isEmpty()) {
        return draft;
    }
    const QList<QByteArray> pieces = raw.mid(end + 4).split('\n');
    QList<QByteArray> parts;
    QByteArray current;
    bool inPart = false;
    bool closed = false;
    for (QByteArray line : pieces) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // A boundary line ends the part before it, if any, and starts the next one. Lines before
        // the first boundary are skipped because inPart is still false. The closing delimiter
        // stops the loop, so anything after it is ignored.
        if (line == "--" + boundary || line == "--" + boundary + "--") {
            if (inPart) {
                parts.append(current);
            }
            current.clear();
            inPart = true;
            closed = line.endsWith("--");
            if (closed) {
                break;
            }
            continue;
        }
        if (inPart) {
            // CRLF is restored on each line so that each part's headers can be split from its body
            // at "\r\n\r\n".
            current += line + "\r\n";
        }
    }
    // Without a closing delimiter the parts collected so far are discarded and the draft stays
    // invalid.
    if (!closed) {
        return draft;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qsizetype split = parts[i].indexOf("\r\n\r\n");
        Part part;
        part.headers = parseHeaders(parts[i].left(split));
        QByteArray body = parts[i].mid(split + 4);
        // Every CRLF is removed, which joins base64 lines: "aGVs\r\nbG8=\r\n" becomes "aGVsbG8=",
        // which decodes to "hello". Parts that are not base64 lose their line breaks the same way.
        body.replace("\r\n", "");
        part.data = part.headers.value("content-transfer-encoding") == "base64"
                        ? QByteArray::fromBase64(body)
                        : body;
        part.fileName =
            QString::fromLatin1(parameter(part.headers.value("content-disposition"), "filename"));
        // The first part is taken as the text whatever its type. An attachment without a filename
        // parameter gets an empty fileName.
        if (i == 0) {
            draft.text = QString::fromUtf8(part.data);
        } else {
            draft.attachments.append(part);
        }
    }
    draft.valid = true;
    return draft;
}

MailDraft MailDraft::readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a default draft with valid false.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return read(file.readAll());
}

QStringList MailDraft::attachedPaths(const QStringList& mailProgramArguments) {
    QStringList paths;
    // The i + 1 bound ignores a trailing "--attach" that has no value, and ++i skips past the
    // value. Example: {"--attach","a","--attach","b"} → {"a","b"}.
    for (qsizetype i = 0; i + 1 < mailProgramArguments.size(); ++i) {
        if (mailProgramArguments[i] == QLatin1String("--attach")) {
            paths.append(mailProgramArguments[++i]);
        }
    }
    return paths;
}

bool MailDraft::ownerOnly(const QString& path) {
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A missing file counts as not owner-only. Otherwise any group or other bit set makes the
    // result false.
    return QFileInfo::exists(path) && (QFile::permissions(path) & others) == 0;
}
