/*
 * Runs and binds the job store's statements through SQLiteCpp. A null QString goes in as SQL NULL
 * and a NULL column comes out as a null QString, so "never written" survives a round trip.
 */
#include "client/store/StoreStatement.h"

#include <SQLiteCpp/SQLiteCpp.h>

int StoreStatement::execute(SQLite::Database& db, const QString& sql, const QStringList& values) {
    SQLite::Statement statement(db, sql.toStdString());
    bindTexts(statement, values);
    return statement.exec();
}

void StoreStatement::bindText(SQLite::Statement& statement, int index, const QString& value) {
    if (value.isNull()) {
        statement.bind(index);
    } else {
        statement.bind(index, value.toStdString());
    }
}

void StoreStatement::bindTexts(SQLite::Statement& statement, const QStringList& values) {
    // SQLite parameters count from 1, so values[0] binds to ?1.
    for (int i = 0; i < values.size(); ++i) {
        bindText(statement, i + 1, values[i]);
    }
}

QString StoreStatement::text(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}
