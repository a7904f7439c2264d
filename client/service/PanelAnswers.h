#pragma once

#include <QJsonDocument>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The service's answers the tray panel shows: the account balance ("acc_balance") and the files
// waiting at the printer ("retrive_files").
class PanelAnswers {
public:
    struct Balance {
        bool shown;    // false only for a balance that is a number and zero
        double amount; // the balance; 0.0 when the answer's value is no number
    };
    // The "accountBalance" of the answer's object: a number, or a text that reads as one.
    static Balance balanceOf(const QJsonDocument& answer);

    // The answer's entries: the objects of an array, or the one entry it is. Anything else (an
    // error object, an array holding other values) is no list, and a refresh that got it failed.
    static std::optional<QVariantList> readyFiles(const QJsonDocument& answer);
    // One entry as a row of the panel's job list ("filename", "filestatus", "releaseCode",
    // "file_tot_page", "uploadTime", "duplexType", "duplex", "color", "file_color", and empty
    // "uuid", "filepath" and "file_status_percentage").
    static QVariantMap readyRow(const QVariantMap& entry);
    // The rows of all entries, the last first, then ordered by their "Date" (stable).
    static QList<QVariantMap> readyRows(const QVariantList& files);
};
