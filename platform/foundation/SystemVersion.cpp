/*
 * Reads os-release under the root and looks up one key. readOsRelease returns the first of two
 * files that opens, osReleaseValueIn scans its lines for "KEY=", and unquote strips shell quoting
 * from the value. The file is read again on every call, with nothing cached.
 */
#include "platform/foundation/SystemVersion.h"

#include "platform/foundation/SystemFolders.h"

#include <QFile>

namespace {

// os-release values follow shell quoting: single quotes keep everything, double quotes allow
// the escapes \" \\ \$ \`, an unquoted value allows a backslash before any character.
QString unquote(const QString& raw) {
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // Outside quotes, an opening quote is consumed and a backslash passes the next character
        // through literally; a lone trailing backslash is kept.
        if (quote.isNull()) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                out += raw[++i];
            } else {
                out += c;
            }
        } else if (c == quote) {
            quote = QChar();
        } else if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < raw.size() &&
                   QStringLiteral("\"\\$`").contains(raw[i + 1])) {
            out += raw[++i];
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray readOsRelease() {
    // The first file is the administrator's, the second the vendor's default.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromStdString(SystemFolders::systemPath(path).string()));
        if (file.open(QIODevice::ReadOnly)) {
            return file.readAll();
        }
    }
    return {};
}

} // namespace

QString SystemVersion::osReleaseValue(const QString& key) {
    return osReleaseValueIn(readOsRelease(), key);
}

QString SystemVersion::osReleaseValueIn(const QByteArray& text, const QString& key) {
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        // eq > 0 skips lines with an empty key, and the first match wins. The key is compared
        // exactly, so "NAME" does not match "PRETTY_NAME" or "NAME =x".
        if (eq > 0 && trimmed.left(eq) == key) {
            return unquote(trimmed.mid(eq + 1));
        }
    }
    return {};
}

QString SystemVersion::productName() {
    return osReleaseValue(QStringLiteral("NAME"));
}

QString SystemVersion::productVersion() {
    return osReleaseValue(QStringLiteral("VERSION_ID"));
}
