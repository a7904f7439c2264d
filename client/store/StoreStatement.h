#pragma once

#include <QString>
#include <QStringList>

namespace SQLite {
class Column;
class Database;
class Statement;
} // namespace SQLite

// A statement of the job store with its bound texts, to run now or to hold until the thread's
// next commit point (CommitPoints), and the binding every statement of the store uses.
struct StoreStatement {
    QString sql;
    QStringList values;

    // Runs a statement with bound texts; answers the number of changed rows.
    static int execute(SQLite::Database& db, const QString& sql, const QStringList& values);
    // Binds a text; a null text is stored as NULL ("never written").
    static void bindText(SQLite::Statement& statement, int index, const QString& value);
    // Binds the texts to the statement's parameters 1, 2, ... in order.
    static void bindTexts(SQLite::Statement& statement, const QStringList& values);
    // A column's text; a NULL is a null text.
    static QString text(const SQLite::Column& column);
};
