/*
 * Keeps print settings in a QMap, so entries() comes out in key order without sorting, and checks
 * the key and the output pointer before touching the map.
 */
#include "platform/printdialog/PrintSettingsStore.h"

#include "platform/printdialog/PdeTrace.h"

int PrintSettingsStore::getValue(const QString& key, QString* value) const {
    PDE_TRACE("PrintSettingsStore", "getValue");
    if (key.isEmpty() || !value) {
        return kParamErr;
    }
    // A missing key leaves *value untouched.
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) {
        return kPMKeyNotFound;
    }
    *value = *it;
    return kNoErr;
}

int PrintSettingsStore::setValue(const QString& key, const QString& value) {
    PDE_TRACE("PrintSettingsStore", "setValue");
    if (key.isEmpty()) {
        return kParamErr;
    }
    // An existing key is overwritten, and an empty value is stored as it is.
    values_.insert(key, value);
    return kNoErr;
}

QList<QPair<QString, QString>> PrintSettingsStore::entries() const {
    QList<QPair<QString, QString>> result;
    for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
        result.append({it.key(), it.value()});
    }
    return result;
}
