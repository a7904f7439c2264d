#pragma once

#include <QString>

// The running system's product name and version, taken from os-release (under $QUOR_ROOT) and
// read afresh on every call. A value the file does not hold is a null string.
class SystemVersion {
public:
    // os-release "NAME", e.g. "Debian GNU/Linux".
    static QString productName();
    // os-release "VERSION_ID", e.g. "12".
    static QString productVersion();

    // The value of one os-release key, unquoted; null when the key or the file is missing.
    static QString osReleaseValue(const QString& key);
    // The same in the given os-release text.
    static QString osReleaseValueIn(const QByteArray& text, const QString& key);
};
