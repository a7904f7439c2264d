#include "dialog_extensions/common/PpdText.h"

#include <QStringDecoder>

std::optional<QString> PpdText::decode(const char* text) {
    if (!text) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString result = decoder.decode(QByteArrayView(text));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return result;
}
