#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// A table of localized strings in the "key" = "value"; text form, with /* */ and // comments
// and backslash escapes. UTF-8 (a byte-order mark is allowed) or UTF-16 with a byte-order mark.
class StringsTable {
public:
    // Parses the text; on a syntax error the table stays empty and the error tells the line.
    static std::optional<StringsTable> parse(const QByteArray& data, QString* error);
    static std::optional<StringsTable> load(const QString& path, QString* error);

    std::optional<QString> value(const QString& key) const;
    int size() const { return static_cast<int>(entries_.size()); }

private:
    QHash<QString, QString> entries_;
};
