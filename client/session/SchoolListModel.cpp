/*
 * Turns the service's JSON array of schools into the rows of the school list and serves them to a
 * table view. iterateSchools keeps each visible school as a SchoolRow of text values and adds one
 * header row per new first letter. sortSchoolArray orders the rows by letter group and then by
 * name, and setSchools stores the result as the full list and shows it. search filters that full
 * list with accents and case ignored, and builds fresh headers for the matches. The view reads
 * only the displayed rows, through rowCount, flags and data.
 */
#include "client/session/SchoolListModel.h"

#include "platform/foundation/ScopedTrace.h"

#include <QCollator>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QSet>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace {
// The class name that every ScopedTrace in this file reports.
constexpr const char* kClass = "SchoolListModel";

// The last tie-break in sortSchoolArray compares these keys in this order; rows that differ only
// in keys not listed here compare equal and keep their input order under stable_sort.
const QStringList kSortKeys{"schoolDesc",
                            "visible",
                            "schoolId",
                            "schoolType",
                            "shibURL",
                            "locationCode",
                            "usernameLabel",
                            "passwordLabel",
                            "emailTextOnKeyboard",
                            "useWindowsUsername",
                            "quorpdfAllowedPaperSizes"};

// The text form of a JSON value as the service's values read: numbers without a fraction as
// whole numbers, booleans as "1"/"0".
QString textOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Only a whole number within 64 bits converts: a larger one has no such value.
        if (std::fabs(number) < 9.0e18 && number == std::trunc(number)) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Arrays, objects, null and undefined all read as empty text.
    default:
        return {};
    }
}

// The first character of a name as its own text; a letter outside the basic plane keeps both
// halves of its surrogate pair. Empty for an empty name.
QString firstLetter(const QString& name) {
    if (name.isEmpty()) {
        return {};
    }
    // A high surrogate that is the last unit of the name has no pair, so only that one unit is
    // taken.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length);
}

void copyIfPresent(SchoolRow& row, const char* key, const QJsonObject& from, const char* source) {
    const QJsonValue value = from.value(QLatin1String(source));
    // An absent or null value leaves the key out of the row, so a later row.value(key) reads as
    // empty text.
    if (!value.isUndefined() && !value.isNull()) {
        row.insert(QLatin1String(key), textOf(value));
    }
}

// The texts a person reads: the name, and the captions the login page takes from the school.
void copyShownIfPresent(SchoolRow& row, const char* key, const QJsonObject& from,
                        const char* source) {
    const QJsonValue value = from.value(QLatin1String(source));
    if (!value.isUndefined() && !value.isNull()) {
        row.insert(QLatin1String(key), SchoolListModel::visibleText(textOf(value)));
    }
}

SchoolRow headerRow(const QString& letter) {
    // The "visible" value set to kHeaderType is what isHeader tests for; schoolDesc holds only the
    // group letter.
    return {{"visible", SchoolListModel::kHeaderType}, {"schoolDesc", letter}, {"schoolId", ""}};
}
} // namespace

SchoolListModel::SchoolListModel(QObject* parent) : QAbstractListModel(parent) {}

bool SchoolListModel::isHeader(const SchoolRow& row) {
    return row.value(QStringLiteral("visible")) == QLatin1String(kHeaderType);
}

QList<SchoolRow> SchoolListModel::iterateSchools(const QJsonArray& schools) {
    ScopedTrace trace(kClass, "iterateSchools");
    QList<SchoolRow> rows;
    QSet<QString> letters;
    for (const QJsonValue& element : schools) {
        const QJsonObject school = element.toObject();
        // "visible" is compared as text, so JSON true, the number 1 and the string "1" all pass; a
        // missing key reads as empty and the school is skipped.
        if (textOf(school.value(QStringLiteral("visible"))) != QLatin1String("1")) {
            continue;
        }
        // The letter comes from the cleaned name, the same text stored as schoolDesc, so the
        // header letter matches the letter that sortSchoolArray groups by.
        const QString name = visibleText(textOf(school.value(QStringLiteral("description"))));
        const QString letter = firstLetter(name);
        if (!letters.contains(letter)) {
            letters.insert(letter);
            SchoolRow header = headerRow(letter);
            // A header built here carries the location code of the first school with that letter
            // in input order.
            header.insert(QStringLiteral("locationCode"),
                          textOf(school.value(QStringLiteral("name"))));
            rows << header;
        }
        const QJsonObject authentication =
            school.value(QStringLiteral("authentication")).toObject();
        const QJsonObject content = school.value(QStringLiteral("content")).toObject();
        SchoolRow row;
        copyIfPresent(row, "visible", school, "visible");
        copyShownIfPresent(row, "schoolDesc", school, "description");
        copyIfPresent(row, "schoolId", school, "id");
        copyIfPresent(row, "schoolType", authentication, "type");
        // A web sign-on address that is no text is left out, so it is never stored.
        const QJsonValue shibURL = authentication.value(QStringLiteral("shibbolethRedirectUrl"));
        if (shibURL.isString()) {
            row.insert(QStringLiteral("shibURL"), shibURL.toString());
        }
        copyIfPresent(row, "locationCode", school, "name");
        copyShownIfPresent(row, "usernameLabel", content, "usernameLabel");
        copyShownIfPresent(row, "passwordLabel", content, "passwordLabel");
        copyIfPresent(row, "emailTextOnKeyboard", content, "emailTextOnKeyboard");
        const QJsonValue windows = authentication.value(QStringLiteral("useWindowsUsername"));
        if (!windows.isUndefined() && !windows.isNull()) {
            const QString text = textOf(windows).toLower();
            // Text values are lower-cased first: "True" and "YES" give "1", while "no" or "2" give
            // "0"; a JSON boolean is read directly.
            const bool on = windows.isBool()
                                ? windows.toBool()
                                : (text == QLatin1String("1") || text == QLatin1String("true") ||
                                   text == QLatin1String("yes"));
            row.insert(QStringLiteral("useWindowsUsername"),
                       on ? QStringLiteral("1") : QStringLiteral("0"));
        }
        copyIfPresent(row, "quorpdfAllowedPaperSizes", school, "quorpdfAllowedPaperSizes");
        rows << row;
    }
    return rows;
}

QList<SchoolRow> SchoolListModel::sortSchoolArray(QList<SchoolRow> rows) {
    ScopedTrace trace(kClass, "sortSchoolArray");
    // Names sort as the user's language sorts them ("Ü" beside "U" in German, "Ö" after "Z" in
    // Swedish), letter group by letter group so each header stays over its schools; upper-case
    // letters still come before lower-case ones. Rows the language cannot tell apart fall back
    // to the plain comparison of every key, so the order never depends on the input's.
    const QCollator collator{QLocale()};
    const QString name = QStringLiteral("schoolDesc");
    // The comparison must be a strict weak ordering for std::stable_sort; if no rule decides, it
    // returns false, so equal rows keep their input order.
    std::stable_sort(rows.begin(), rows.end(), [&](const SchoolRow& a, const SchoolRow& b) {
        const QString nameA = a.value(name);
        const QString nameB = b.value(name);
        const QString letterA = firstLetter(nameA);
        const QString letterB = firstLetter(nameB);
        const bool lowerA = !letterA.isEmpty() && letterA.at(0).isLower();
        const bool lowerB = !letterB.isEmpty() && letterB.at(0).isLower();
        // When exactly one of the two starts with a lower-case letter, the other one goes first;
        // an empty name counts as not lower-case.
        if (lowerA != lowerB) {
            return lowerB;
        }
        if (const int order = collator.compare(letterA, letterB); order != 0) {
            return order < 0;
        }
        if (const int order = collator.compare(nameA, nameB); order != 0) {
            return order < 0;
        }
        for (const QString& key : kSortKeys) {
            // QString::compare here is case-sensitive and compares code units, with no locale
            // involved.
            const int order = a.value(key).compare(b.value(key));
            if (order != 0) {
                return order < 0;
            }
        }
        return false;
    });
    return rows;
}

QList<SchoolRow> SchoolListModel::sortSchooList(const QList<SchoolRow>& fullList,
                                                const QString& text) {
    ScopedTrace trace(kClass, "sortSchooList");
    // An empty search shows the full list unchanged, header rows included.
    if (text.isEmpty()) {
        return fullList;
    }
    // "Ecole" finds "École" and "zurich" finds "Zürich": letters are compared without their
    // accents and case.
    const auto folded = [](const QString& value) {
        QString plain;
        // NFKD splits "é" into "e" plus a combining accent, and the accent is a non-spacing mark,
        // so it is dropped; case folding then turns "Zürich" into "zurich".
        const QString decomposed = value.normalized(QString::NormalizationForm_KD);
        plain.reserve(decomposed.size());
        for (const QChar c : decomposed) {
            if (c.category() != QChar::Mark_NonSpacing) {
                plain.append(c);
            }
        }
        return plain.toCaseFolded();
    };
    // Search text made only of accents folds to empty, and every string contains the empty string,
    // so every school then matches.
    const QString needle = folded(text);
    QList<SchoolRow> found;
    QSet<QString> letters;
    for (const SchoolRow& row : fullList) {
        const QString name = row.value(QStringLiteral("schoolDesc"));
        // One-character names are the header rows (and a school so named is never found).
        if (isHeader(row) || name.size() <= 1 || !folded(name).contains(needle)) {
            continue;
        }
        // fullList is already sorted by letter group, so each new header lands just above the
        // first match of its group.
        const QString letter = firstLetter(name);
        if (!letters.contains(letter)) {
            letters.insert(letter);
            SchoolRow header = headerRow(letter);
            // Unlike the headers made on load, search headers carry these keys with empty values,
            // locationCode included.
            for (const char* key : {"schoolType", "shibURL", "locationCode", "useWindowsUsername",
                                    "quorpdfAllowedPaperSizes"}) {
                header.insert(QLatin1String(key), QString());
            }
            found << header;
        }
        found << row;
    }
    return found;
}

QList<SchoolRow> SchoolListModel::buildRows(const QJsonArray& schools) {
    return sortSchoolArray(iterateSchools(schools));
}

QString SchoolListModel::visibleText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        // Marks, embeddings, overrides and isolates of the bidirectional algorithm.
        const bool direction = u == 0x061c || u == 0x200e || u == 0x200f ||
                               (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
        if (!control && !direction) {
            shown.append(c);
        }
    }
    return shown;
}

void SchoolListModel::setSchools(const QJsonArray& schools) {
    // The trace reports the name "parseSchoolsWS", not setSchools.
    ScopedTrace trace(kClass, "parseSchoolsWS");
    setRows(buildRows(schools));
}

void SchoolListModel::setRows(QList<SchoolRow> rows) {
    // full_ keeps every loaded row, so each search filters the whole list and not the result of
    // the previous search.
    full_ = std::move(rows);
    setDisplayed(full_);
}

void SchoolListModel::clear() {
    full_.clear();
    setDisplayed({});
}

void SchoolListModel::search(const QString& text) {
    setDisplayed(sortSchooList(full_, text));
}

void SchoolListModel::setDisplayed(QList<SchoolRow> rows) {
    // A reset, and not row-by-row changes, makes attached views drop their current index and
    // selection.
    beginResetModel();
    displayed_ = std::move(rows);
    endResetModel();
}

int SchoolListModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(displayed_.size());
}

Qt::ItemFlags SchoolListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= displayed_.size()) {
        return Qt::NoItemFlags;
    }
    // Header rows get no flags, so they can be neither selected nor made current by a click.
    if (isHeader(displayed_.at(index.row()))) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant SchoolListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= displayed_.size()) {
        return {};
    }
    const SchoolRow& row = displayed_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.value(QStringLiteral("schoolDesc"));
    case Qt::SizeHintRole:
        // A width of 0 leaves the width to the view; only the height differs between header and
        // school rows.
        return QSize(0, isHeader(row) ? kHeaderHeight : kSchoolHeight);
    case IsGroupRole:
        return isHeader(row);
    case RowRole:
        // The whole row is handed out, so a caller can read any key of the school, including ones
        // the view never shows.
        return QVariant::fromValue(row);
    default:
        return {};
    }
}
