#pragma once

#include <QString>
#include <QVariant>

// The user's defaults: QSettings in the native format under the organisation "Quor".
//
// A few keys would hold a secret in the clear (a typed or decrypted password, a sign-on
// session value, a service token). Their values live in this process's memory only and are
// never written to disk; every other key is persisted. Setting a key to an invalid QVariant
// ("nil") removes it. The file and its folder are readable by the user alone.
class UserDefaults {
public:
    static QVariant value(const QString& key, const QVariant& fallback = {});
    static QString string(const QString& key);
    static void setValue(const QString& key, const QVariant& value);
    static void remove(const QString& key);
    static bool contains(const QString& key);
    static void synchronize();
    // The file the persisted keys live in.
    static QString fileName();

    // Whether the key's value is kept in memory only.
    static bool isKeptInMemory(const QString& key);
    // Forgets the in-memory values (a new process, or a test).
    static void resetMemoryValuesForTesting();
};
