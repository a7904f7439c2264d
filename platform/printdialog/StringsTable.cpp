/*
 * Loads a strings table: the bytes are decoded by their byte-order mark, or as UTF-8 without one,
 * and a small scanner reads "key" = "value"; pairs into a hash. The scanner moves one position
 * through the text, skipping white space and comments between tokens and counting newlines so that
 * every error names its line. Any decoding or syntax error makes the whole parse fail with no
 * table.
 */
#include "platform/printdialog/StringsTable.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

class StringsParser {
public:
    explicit StringsParser(const QString& text) : text_(text) {}

    // Each pass of the loop reads one whole pair; the end of the text is accepted only between
    // pairs, so text that stops after a key or before the ';' fails.
    bool run(QHash<QString, QString>* out, QString* error) {
        for (;;) {
            if (!skipSpaceAndComments(error)) {
                return false;
            }
            if (atEnd()) {
                return true;
            }
            QString key;
            QString value;
            if (!readQuoted(&key, error)) {
                return false;
            }
            if (!skipSpaceAndComments(error) || !expect(QLatin1Char('='), error) ||
                !skipSpaceAndComments(error) || !readQuoted(&value, error) ||
                !skipSpaceAndComments(error) || !expect(QLatin1Char(';'), error)) {
                return false;
            }
            // A repeated key keeps the value of its last occurrence.
            out->insert(key, value);
        }
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }

    bool fail(QString* error, const QString& what) {
        if (error) {
            *error = QStringLiteral("line %1: %2").arg(line_).arg(what);
        }
        return false;
    }

    bool expect(QChar c, QString* error) {
        if (atEnd() || text_[pos_] != c) {
            return fail(error, QStringLiteral("expected '%1'").arg(c));
        }
        ++pos_;
        return true;
    }

    bool skipSpaceAndComments(QString* error) {
        while (!atEnd()) {
            // 0xFEFF is passed over like white space, so a byte-order mark in the text is skipped;
            // a lone '/' that starts neither kind of comment ends the skip, and the caller's next
            // expect fails on it.
            const QChar c = text_[pos_];
            if (c == QLatin1Char('\n')) {
                ++line_;
                ++pos_;
            } else if (c.isSpace() || c == QChar(0xFEFF)) {
                ++pos_;
            } else if (text_.mid(pos_, 2) == QLatin1String("//")) {
                while (!atEnd() && text_[pos_] != QLatin1Char('\n')) {
                    ++pos_;
                }
            } else if (text_.mid(pos_, 2) == QLatin1String("/*")) {
                const qsizetype end = text_.indexOf(QLatin1String("*/"), pos_ + 2);
                if (end < 0) {
                    return fail(error, QStringLiteral("unterminated comment"));
                }
                // Newlines inside the block comment are counted before jumping past its end,
                // keeping line_ right for later errors.
                line_ += static_cast<int>(text_.mid(pos_, end - pos_).count(QLatin1Char('\n')));
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool readQuoted(QString* out, QString* error) {
        if (!expect(QLatin1Char('"'), error)) {
            return false;
        }
        QString result;
        while (!atEnd()) {
            const QChar c = text_[pos_++];
            if (c == QLatin1Char('"')) {
                *out = result;
                return true;
            }
            // A string may span lines; the newline stays in the value and is counted.
            if (c == QLatin1Char('\n')) {
                ++line_;
            }
            if (c != QLatin1Char('\\')) {
                result.append(c);
                continue;
            }
            // A backslash as the last character breaks out of the loop and is reported as an
            // unterminated string.
            if (atEnd()) {
                break;
            }
            const QChar e = text_[pos_++];
            switch (e.unicode()) {
            case 'n':
                result.append(QLatin1Char('\n'));
                break;
            case 't':
                result.append(QLatin1Char('\t'));
                break;
            case 'r':
                result.append(QLatin1Char('\r'));
                break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = text_.mid(pos_, 4).toUInt(&ok, 16);
                if (!ok || pos_ + 4 > text_.size()) {
                    return fail(error, QStringLiteral("bad \\U escape"));
                }
                result.append(QChar(static_cast<char16_t>(code)));
                pos_ += 4;
                break;
            }
            default:
                result.append(e);
            }
        }
        return fail(error, QStringLiteral("unterminated string"));
    }

    // Refers to the decoded text that parse owns, which outlives the parser.
    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

} // namespace

std::optional<StringsTable> StringsTable::parse(const QByteArray& data, QString* error) {
    // encodingForData looks for a byte-order mark at the start; when it finds none, UTF-8 is
    // assumed.
    const auto encoding = QStringConverter::encodingForData(data);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(data);
    // Bytes that are invalid in the chosen encoding reject the data before any parsing.
    if (decoder.hasError()) {
        if (error) {
            *error = QStringLiteral("not valid text");
        }
        return std::nullopt;
    }
    StringsTable table;
    StringsParser parser(text);
    if (!parser.run(&table.entries_, error)) {
        return std::nullopt;
    }
    return table;
}

std::optional<StringsTable> StringsTable::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return std::nullopt;
    }
    // An empty file parses to an empty table.
    return parse(file.readAll(), error);
}

// A key with an empty value answers an empty string, while a missing key answers nullopt.
std::optional<QString> StringsTable::value(const QString& key) const {
    const auto it = entries_.constFind(key);
    if (it == entries_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}
