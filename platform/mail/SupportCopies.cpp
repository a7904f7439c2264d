#include "platform/mail/SupportCopies.h"

#include "platform/foundation/PropertyList.h"

#include <QFile>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// The owners' columns that name the job and its account; every other one (a credential, a
// sign-in session) is blanked.
const QStringList kOwnerColumnsKept{QStringLiteral("uuid"), QStringLiteral("kind"),
                                    QStringLiteral("user_name"), QStringLiteral("user_id"),
                                    QStringLiteral("update_dt")};
// The tables whose release codes are blanked.
const char* const kTablesWithReleaseCodes[] = {"FileDetail", "JobRoad"};

std::vector<std::string> columnsOf(SQLite::Database& db, const char* table) {
    std::vector<std::string> names;
    SQLite::Statement columns(db, "SELECT name FROM pragma_table_info(?)");
    columns.bind(1, table);
    while (columns.executeStep()) {
        names.push_back(columns.getColumn(0).getString());
    }
    return names;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

void copyWhole(const QString& source, const QString& target, int busyTimeoutMs) {
    SQLite::Database from(QFile::encodeName(source).toStdString(), SQLite::OPEN_READONLY,
                          busyTimeoutMs);
    SQLite::Database to(QFile::encodeName(target).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Backup backup(to, from);
    // All pages in one step: the copy is the store as one transaction left it.
    if (backup.executeStep(-1) != SQLITE_DONE) {
        throw SQLite::Exception("the store was busy");
    }
}

void blankSecrets(const QString& target) {
    SQLite::Database db(QFile::encodeName(target).toStdString(), SQLite::OPEN_READWRITE);
    // A copy of a store kept with a write-ahead log would keep one beside it.
    db.exec("PRAGMA journal_mode = DELETE");
    db.exec("PRAGMA secure_delete = ON");
    SQLite::Transaction blanking(db);
    for (const std::string& column : columnsOf(db, "JobOwner")) {
        if (!kOwnerColumnsKept.contains(QString::fromStdString(column))) {
            db.exec("UPDATE JobOwner SET " + quoted(column) + " = NULL");
        }
    }
    for (const char* table : kTablesWithReleaseCodes) {
        for (const std::string& column : columnsOf(db, table)) {
            if (column == "release_code") {
                db.exec(std::string("UPDATE ") + table + " SET release_code = NULL");
            }
        }
    }
    blanking.commit();
    // Rewritten whole: no page keeps what was blanked.
    db.exec("VACUUM");
}

// The value with every "PasswordVal" taken out, at any depth.
QVariant withoutPasswords(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        map.remove(QStringLiteral("PasswordVal"));
        for (auto it = map.begin(); it != map.end(); ++it) {
            it.value() = withoutPasswords(it.value());
        }
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& item : list) {
            item = withoutPasswords(item);
        }
        return list;
    }
    return value;
}

void setWhy(QString* why, const QString& text) {
    if (why != nullptr) {
        *why = text;
    }
}

} // namespace

bool SupportCopies::storeCopy(const QString& source, const QString& target, QString* why,
                              int busyTimeoutMs) {
    QFile::remove(target);
    if (!QFile::exists(source)) {
        setWhy(why, QStringLiteral("there is no job store"));
        return false;
    }
    try {
        copyWhole(source, target, busyTimeoutMs);
    } catch (const std::exception& error) {
        QFile::remove(target);
        setWhy(why, QStringLiteral("it could not be copied (%1)").arg(error.what()));
        return false;
    }
    try {
        blankSecrets(target);
    } catch (const std::exception& error) {
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        setWhy(why, QStringLiteral("its secrets could not be removed (%1)").arg(error.what()));
        return false;
    }
    return true;
}

bool SupportCopies::settingsCopy(const QString& source, const QString& target, QString* why) {
    QFile::remove(target);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        setWhy(why, file.errorString());
        return false;
    }
    // One byte past the limit is enough to know the file is too large.
    const QByteArray data = file.read(PropertyList::kMaxBytes + 1);
    QString error;
    const QVariant settings = PropertyList::fromData(data, &error);
    if (!settings.isValid()) {
        setWhy(why, QStringLiteral("it is no property list (%1)").arg(error));
        return false;
    }
    // Kept in the form it came in: a keyed archive is a binary property list.
    const PropertyList::Format format =
        data.startsWith("bplist") ? PropertyList::Format::Binary : PropertyList::Format::Xml;
    if (!PropertyList::writeFile(target, withoutPasswords(settings), format)) {
        QFile::remove(target);
        setWhy(why, QStringLiteral("its copy could not be written"));
        return false;
    }
    return true;
}
