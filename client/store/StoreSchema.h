#pragma once

#include <QString>

namespace SQLite {
class Database;
}

// The job store's tables and the migrations that bring a store of an earlier generation up.
class StoreSchema {
public:
    // The store's schema generation, kept in "PRAGMA user_version". 2 added JobRoad, 3 its
    // compressed copy's digest, 4 JobOwner, 5 took the owners' stored passwords out and added
    // FileDetail's waits_for_user (a failure told as the user's to act on), 6 FileDetail's
    // spool_identity (which file of its path a job was registered from) and DeletedJobFile (the
    // spool files of deleted jobs, until they are gone); every statement of the schema is "IF NOT
    // EXISTS", so an older store is brought up by running it and adding the columns it lacks.
    static constexpr int kVersion = 6;

    // Brings the newly opened store up to kVersion when it is older (a new file is generation
    // 0), in one transaction that another connection doing the same cannot interleave with.
    static void bringUp(SQLite::Database& db, const QString& storeFile);
    // Makes the store file (and its folder) the owner's alone before SQLite opens it: a new
    // file is created 0600, so no other user can open it between its creation and its first
    // transaction; SQLite gives its journal the file's mode.
    static void createPrivately(const QString& storeFile);
};
