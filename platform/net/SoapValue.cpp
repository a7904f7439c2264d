#include "platform/net/SoapValue.h"

bool SoapValue::isNil() const {
    if (std::holds_alternative<SoapNil>(storage_)) {
        return true;
    }
    if (const auto* text = std::get_if<QString>(&storage_)) {
        return text->isNull();
    }
    if (const auto* object = std::get_if<Object>(&storage_)) {
        return !*object;
    }
    return false;
}
