#include "client/pipeline/upload/FinalizeReplyReader.h"

#include "client/service/EscapedPayloadReader.h"

bool FinalizeReplyReader::read(const QString& reply) {
    // A "return" whose text is markup is the escaped payload that holds the real one.
    EscapedPayloadReader reader([](const QString& name, const QString& text) {
        return name == QLatin1String("return") && !text.trimmed().startsWith(QLatin1Char('<'));
    });
    const bool readable = reader.read(reply);
    result_ = QString();
    for (const auto& [name, value] : reader.fields()) {
        result_ = value;
    }
    currentElementValue_ = reader.currentElementValue();
    error_ = reader.error();
    return readable;
}
