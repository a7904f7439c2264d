/*
 * Turns PPD strings into QString only when they are valid UTF-8. It also finds an attribute by its
 * exact, case-sensitive name on top of the library's case-insensitive search.
 */
#include "dialog_extensions/common/PpdText.h"

#include <QStringDecoder>

std::optional<QString> PpdText::decode(const char* text) {
    if (!text) {
        return std::nullopt;
    }
    // A stateless decoder is built for each call. hasError reports any invalid sequence, so a
    // partly decoded result is never returned.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString result = decoder.decode(QByteArrayView(text));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return result;
}

std::optional<QString> PpdText::exactAttribute(ppd_file_t* ppd, const QByteArray& keyword) {
    if (!ppd) {
        return std::nullopt;
    }
    for (const ppd_attr_t* attr = ppdFindAttr(ppd, keyword.constData(), nullptr); attr;
         attr = ppdFindNextAttr(ppd, keyword.constData(), nullptr)) {
        // Byte-exact comparison; the first exact match is returned, and if it fails to decode the
        // search stops with no value.
        if (keyword == attr->name) {
            return decode(attr->value);
        }
    }
    return std::nullopt;
}
