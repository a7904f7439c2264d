#pragma once

#include "platform/printdialog/PrintSettings.h"
#include "platform/printdialog/PrintSettingsStore.h"

#include <cups/ppd.h>

// The dialog's print settings as the panels see them: the settings written so far and, as on
// the original platform where the dialog's ticket carries them, the PPD choices the dialog has
// marked (a marked choice wins over a setting of the same name, as it does in the job). So a
// panel reads the two-sided mode from the print settings, and a copy of the settings prints
// with the dialog's paper and duplex choices.
class DialogPrintSettings : public PrintSettings {
public:
    DialogPrintSettings(PrintSettingsStore& own, ppd_file_t* ppd) : own_(own), ppd_(ppd) {}

    int getValue(const QString& key, QString* value) const override;
    // Written into the dialog's own settings; the PPD's marks change only through the dialog.
    int setValue(const QString& key, const QString& value) override;
    QList<QPair<QString, QString>> entries() const override;

private:
    PrintSettingsStore& own_;
    // The host's PPD, or null.
    ppd_file_t* ppd_;
};
