#pragma once

#include <QString>
#include <QVariant>

// The user's defaults: QSettings in the native format under the organisation "Quor".
class UserDefaults {
public:
    static QVariant value(const QString& key, const QVariant& fallback = {});
    static QString string(const QString& key);
    static void setValue(const QString& key, const QVariant& value);
    static void remove(const QString& key);
    static bool contains(const QString& key);
    static void synchronize();
};
