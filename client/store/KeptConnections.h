#pragma once

#include <memory>

namespace SQLite {
class Database;
}
class DatabaseController;

// The connections each thread keeps to the store files it uses, one per file.
class KeptConnections {
public:
    // The thread's connection to the store's file: its own, opened again when the store file
    // was removed or replaced since, or a new one while the thread's is in use by an outer
    // operation. Null (logged) when the store cannot be opened.
    static std::shared_ptr<SQLite::Database> connectionTo(const DatabaseController& store);
};
