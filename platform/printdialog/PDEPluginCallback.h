#pragma once

#include "platform/printdialog/PageFormat.h"
#include "platform/printdialog/PrintSettings.h"
#include "platform/printdialog/QueuePrinter.h"

#include <QString>
#include <cups/ppd.h>

// The host object that the dialog hands to every panel. Panels read the queue's PPD and the
// print settings through it and ask it to change PPD choices.
class PDEPluginCallback {
public:
    virtual ~PDEPluginCallback() = default;

    // The queue's opened PPD, or null. Owned by the host and valid for the panel's life.
    virtual ppd_file_t* ppdFile() = 0;
    // The dialog's print settings, or null.
    virtual PrintSettings* printSettings() = 0;
    // The dialog's page format, or null.
    virtual const PageFormat* pageFormat() = 0;
    // The queue's printer object, or null.
    virtual const QueuePrinter* PMPrinter() = 0;
    // true when the host accepted the choice and marked it in the PPD (it then travels with
    // the job); false when it refused it.
    virtual bool willChangePPDOptionKeyValue(const QString& key, const QString& ppdChoice) = 0;
};
