#pragma once

#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PpdFile.h"
#include "platform/printdialog/PrintSettingsStore.h"
#include "printdialog/PpdFixtures.h"

#include <QList>
#include <QPair>
#include <gtest/gtest.h>
#include <memory>

// A host object standing in for the dialog: a real test PPD with its defaults marked, print
// settings that can be taken away, and a switch that makes it refuse every change. Accepted
// changes are marked in the PPD, as the dialog does.
class FakePdeHost : public PDEPluginCallback {
public:
    explicit FakePdeHost(const char* ppdName) {
        if (ppdName) {
            QString error;
            ppd_ = PpdFile::openFile(pdeFixturePpd(ppdName), &error);
            EXPECT_TRUE(ppd_) << error.toStdString();
            ppdMarkDefaults(ppd_->get());
        }
    }

    ppd_file_t* ppdFile() override { return ppd_ ? ppd_->get() : nullptr; }
    PrintSettings* printSettings() override { return hasSettings ? &settings : nullptr; }
    const PageFormat* pageFormat() override { return nullptr; }
    const QueuePrinter* PMPrinter() override {
        return printer.printerId.isEmpty() ? nullptr : &printer;
    }
    bool willChangePPDOptionKeyValue(const QString& key, const QString& choice) override {
        requests.append({key, choice});
        if (!accept) {
            return false;
        }
        ppdMarkOption(ppdFile(), key.toUtf8().constData(), choice.toUtf8().constData());
        return true;
    }

    // Marks a choice as if another pane or an earlier opening of the dialog had.
    void mark(const char* key, const char* choice) { ppdMarkOption(ppdFile(), key, choice); }

    bool accept = true;
    bool hasSettings = true;
    PrintSettingsStore settings;
    // The dialog's printer; none while its id is empty.
    QueuePrinter printer;
    QList<QPair<QString, QString>> requests;

private:
    std::unique_ptr<PpdFile> ppd_;
};
