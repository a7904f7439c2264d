/*
 * Provides byte-level text helpers for the job readers: blank trimming, key/value lookup on raw
 * line bytes, decoding with a Latin-1 fallback, and a clamped 32-bit integer read.
 */
#include "client/pipeline/intake/JobText.h"

#include <QStringDecoder>

#include <limits>

std::string_view JobText::trimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view JobText::scanKeyValueBytes(std::string_view key, std::string_view separator,
                                            std::string_view line) {
    // Only the first occurrence of the key counts, and the separator is looked for after it. With
    // key "Copies", separator "=" and line "  Copies = 3 ", the result is "3".
    const std::size_t keyAt = line.find(key);
    if (keyAt == std::string_view::npos) {
        return {};
    }
    const std::size_t sepAt = line.find(separator, keyAt + key.size());
    if (sepAt == std::string_view::npos) {
        return {};
    }
    return trimBlanks(line.substr(sepAt + separator.size()));
}

// All three texts become UTF-8 so the match runs on the same bytes as scanKeyValueBytes.
QString JobText::scanKeyValue(const QString& key, const QString& separator, const QString& line) {
    const QByteArray k = key.toUtf8();
    const QByteArray s = separator.toUtf8();
    const QByteArray l = line.toUtf8();
    return scanKeyValueText(std::string_view(k.constData(), k.size()),
                            std::string_view(s.constData(), s.size()),
                            std::string_view(l.constData(), l.size()));
}

QString JobText::decode(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Any invalid sequence sends the whole line to Latin-1, which maps each byte to one character,
    // so no byte is dropped or replaced.
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::int32_t JobText::integerValue(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Capping at limit + 1 keeps the sum from growing without bound and still lets
        // "-2147483648" read exactly.
        if (value > limit + 1) {
            value = limit + 1;
        }
        ++i;
    }
    if (negative) {
        return static_cast<std::int32_t>(-value);
    }
    // A positive value at the cap falls back to the limit, so "99999999999" gives 2147483647.
    return static_cast<std::int32_t>(value > limit ? limit : value);
}
