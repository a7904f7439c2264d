// Property lists as the settings store reads them: the preference plist (XML) and its archived
// copy (binary). Whatever parses must also write and read back.
#include "platform/foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const QVariant value = PropertyList::fromData(bytes, &error);
    if (!value.isValid()) {
        return 0;
    }
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        const QByteArray written = PropertyList::toData(value, format);
        if (!written.isEmpty() && !PropertyList::fromData(written).isValid()) {
            // What the writer made must read back.
            std::abort();
        }
    }
    return 0;
}
