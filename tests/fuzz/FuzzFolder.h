#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

// A target's private folder, in memory where there is room (or in QUOR_FUZZ_FOLDER_PARENT,
// where scripts/fuzz checks that nothing is left), made at the first use and removed when the
// process ends. It is removed by its bytes: a target may leave names in it that are no valid
// text, which a removal through QString names cannot reach.
class FuzzFolder {
public:
    FuzzFolder() : folder_(parent() + QStringLiteral("/quor-fuzz-XXXXXX")) {
        if (!folder_.isValid()) {
            std::abort();
        }
        folder_.setAutoRemove(false);
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(folder_.path()).toStdString(), ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    static QString parent() {
        const QString chosen = qEnvironmentVariable("QUOR_FUZZ_FOLDER_PARENT");
        if (!chosen.isEmpty()) {
            return chosen;
        }
        return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                         : QDir::tempPath();
    }

    QTemporaryDir folder_;
};

inline FuzzFolder& fuzzFolder() {
    static FuzzFolder folder;
    return folder;
}

// The folder as the home of the client's files: its store, settings and logs stay in it.
inline void useFuzzFolderAsHome() {
    qputenv("HOME", fuzzFolder().path().toUtf8());
    qputenv("XDG_DATA_HOME", QByteArray());
    qputenv("XDG_CONFIG_HOME", QByteArray());
}
