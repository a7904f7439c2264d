/*
 * Turns the service's JSON answers into what the tray panel shows. balanceOf reads the account
 * balance. readyFiles accepts either an array of objects or a single entry object and returns them
 * as variant maps. readyRows reverses and sorts those maps, and readyRow renames each entry's keys
 * into a row of the panel's job list.
 */
#include "client/service/PanelAnswers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

PanelAnswers::Balance PanelAnswers::balanceOf(const QJsonDocument& answer) {
    const QJsonValue value = answer.object().value(QStringLiteral("accountBalance"));
    // A value that is not a number counts as not zero, and shows as 0.00.
    bool isNumber = value.isDouble();
    double balance = value.toDouble();
    // A text balance replaces the numeric reading: "12.50" gives 12.5, while "n/a" clears isNumber
    // and gives {shown true, amount 0.0}.
    if (value.isString()) {
        balance = value.toString().toDouble(&isNumber);
    }
    // A missing or null key also gives {true, 0.0}; only an actual zero, as a number or as text,
    // hides the balance.
    return {!isNumber || balance != 0.0, isNumber ? balance : 0.0};
}

std::optional<QVariantList> PanelAnswers::readyFiles(const QJsonDocument& answer) {
    if (answer.isObject()) {
        const QJsonObject entry = answer.object();
        // A single object counts as an entry only when it has "filename" or "releaseCode"; any
        // other object is taken as an error answer.
        if (!entry.contains(QStringLiteral("filename")) &&
            !entry.contains(QStringLiteral("releaseCode"))) {
            return std::nullopt;
        }
        return QVariantList{entry.toVariantMap()};
    }
    QVariantList entries;
    // array() of a document that is no array is empty, so such an answer yields an empty list, not
    // nullopt; one non-object element rejects the whole array.
    for (const QJsonValue& value : answer.array()) {
        if (!value.isObject()) {
            return std::nullopt;
        }
        entries << value.toObject().toVariantMap();
    }
    return entries;
}

QVariantMap PanelAnswers::readyRow(const QVariantMap& entry) {
    // Only "NONE" and "SIMPLEX" count as one-sided; any other duplexType, a missing one included,
    // gives "duplex".
    const QString duplexType = entry.value(QStringLiteral("duplexType")).toString();
    return {{QStringLiteral("filename"), entry.value(QStringLiteral("filename"))},
            {QStringLiteral("filestatus"), entry.value(QStringLiteral("status"))},
            {QStringLiteral("releaseCode"), entry.value(QStringLiteral("releaseCode"))},
            {QStringLiteral("file_tot_page"), entry.value(QStringLiteral("numPages"))},
            {QStringLiteral("uploadTime"), entry.value(QStringLiteral("uploadTime"))},
            {QStringLiteral("duplexType"), entry.value(QStringLiteral("duplexType"))},
            {QStringLiteral("duplex"),
             duplexType == QLatin1String("NONE") || duplexType == QLatin1String("SIMPLEX")
                 ? QStringLiteral("noDuplex")
                 : QStringLiteral("duplex")},
            {QStringLiteral("color"), entry.value(QStringLiteral("color")).toBool()
                                          ? QStringLiteral("color")
                                          : QStringLiteral("bw")},
            {QStringLiteral("file_color"), entry.contains(QStringLiteral("duplex")) &&
                                                   !entry.value(QStringLiteral("duplex")).isNull()
                                               ? QStringLiteral("duplex")
                                               : QString()},
            {QStringLiteral("uuid"), QString()},
            {QStringLiteral("filepath"), QString()},
            {QStringLiteral("file_status_percentage"), QString()}};
}

QList<QVariantMap> PanelAnswers::readyRows(const QVariantList& files) {
    // Copying from crbegin to crend reverses the entries before the stable sort, so entries whose
    // "Date" values compare equal come out with the last received first.
    QVariantList entries(files.crbegin(), files.crend());
    std::stable_sort(entries.begin(), entries.end(), [](const QVariant& a, const QVariant& b) {
        return QVariant::compare(a.toMap().value(QStringLiteral("Date")),
                                 b.toMap().value(QStringLiteral("Date"))) == QPartialOrdering::Less;
    });
    QList<QVariantMap> rows;
    rows.reserve(entries.size());
    for (const QVariant& entry : entries) {
        rows.append(readyRow(entry.toMap()));
    }
    return rows;
}
