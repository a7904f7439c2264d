#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// A target's private folder, in memory where there is room, made at the first use and removed
// when the process ends.
inline QTemporaryDir& fuzzFolder() {
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto made = std::make_unique<QTemporaryDir>(
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/quor-fuzz-XXXXXX")
                                                      : QDir::tempPath() + "/quor-fuzz-XXXXXX");
        if (!made->isValid()) {
            std::abort();
        }
        return made;
    }();
    return *folder;
}

// The folder as the home of the client's files: its store, settings and logs stay in it.
inline void useFuzzFolderAsHome() {
    qputenv("HOME", fuzzFolder().path().toUtf8());
    qputenv("XDG_DATA_HOME", QByteArray());
    qputenv("XDG_CONFIG_HOME", QByteArray());
}
