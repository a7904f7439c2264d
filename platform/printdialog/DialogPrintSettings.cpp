/*
 * Reads settings with a choice marked in the PPD taking precedence over the dialog's own stored
 * value, and writes only to the store. entries() merges both sources into one key-sorted list,
 * with marked PPD choices replacing stored values of the same name.
 */
#include "platform/printdialog/DialogPrintSettings.h"

#include "platform/printdialog/PdeTrace.h"

#include <QMap>

int DialogPrintSettings::getValue(const QString& key, QString* value) const {
    PDE_TRACE("DialogPrintSettings", "getValue");
    if (key.isEmpty() || !value) {
        return kParamErr;
    }
    if (ppd_) {
        // A key with no such PPD option, or with nothing marked, falls through to the stored
        // setting.
        if (const ppd_choice_t* marked = ppdFindMarkedChoice(ppd_, key.toUtf8().constData())) {
            *value = QString::fromUtf8(marked->choice);
            return kNoErr;
        }
    }
    return own_.getValue(key, value);
}

int DialogPrintSettings::setValue(const QString& key, const QString& value) {
    PDE_TRACE("DialogPrintSettings", "setValue");
    return own_.setValue(key, value);
}

QList<QPair<QString, QString>> DialogPrintSettings::entries() const {
    PDE_TRACE("DialogPrintSettings", "entries");
    QMap<QString, QString> all;
    for (const auto& [key, value] : own_.entries()) {
        all.insert(key, value);
    }
    // Runs after the stored entries are inserted, so a marked choice overwrites a stored value
    // under the same key; the QMap keeps keys unique and sorted.
    if (ppd_) {
        for (ppd_option_t* option = ppdFirstOption(ppd_); option; option = ppdNextOption(ppd_)) {
            if (const ppd_choice_t* marked = ppdFindMarkedChoice(ppd_, option->keyword)) {
                all.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(marked->choice));
            }
        }
    }
    QList<QPair<QString, QString>> result;
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        result.append({it.key(), it.value()});
    }
    return result;
}
