#pragma once

#include "dialog_extensions/FakePdeHost.h"
#include "platform/printdialog/PanelControls.h"
#include "platform/printdialog/PrintDialogPanel.h"
#include "platform/printdialog/PrintDialogPlugin.h"

#include <QString>
#include <QWidget>

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <memory>

// A panel of a loaded plug-in opened against the fake host, with the look-ups every panel
// test needs. Each panel's tests derive from it for their own controls.
struct OpenedPanel {
    std::unique_ptr<FakePdeHost> host;
    std::unique_ptr<PrintDialogPanel> panel;

    template <typename T> T* get(const char* name) const {
        T* widget = panel->panelView()->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool hidden(const char* name) const { return get<QWidget>(name)->isHidden(); }
    bool enabled(const char* name) const { return get<QWidget>(name)->isEnabled(); }
    // Operates the control as a person would, through the pde-host's control driver.
    void operate(const char* name, const QString& value) const {
        QString error;
        EXPECT_TRUE(PanelControls::operate(panel->panelView(), name, value, &error))
            << error.toStdString();
    }
    // A print setting the panel wrote, or "<none>".
    QString setting(const QString& key) const {
        QString value;
        return host->settings.getValue(key, &value) == PrintSettings::kNoErr ? value
                                                                             : QString("<none>");
    }
    const char* marked(const char* keyword) const {
        const ppd_choice_t* choice = ppdFindMarkedChoice(host->ppdFile(), keyword);
        return choice ? choice->choice : "";
    }
    // One opening of the dialog up to the shown pane.
    void show() const {
        panel->restoreValuesAndReturnError();
        panel->panelView();
        panel->willShow();
    }

    // The plug-in's one print-dialog pane for the PPD, shown unless asked otherwise.
    template <typename Panel>
    static Panel open(PrintDialogPlugin& plugin, const char* ppd, bool showIt) {
        Panel p;
        p.host = std::make_unique<FakePdeHost>(ppd);
        auto panels = plugin.PDEPanelsForType(kPrintDialogPaneType, p.host.get());
        EXPECT_TRUE(panels && panels->size() == 1);
        if (panels && !panels->empty()) {
            p.panel = std::move(panels->front());
        }
        if (showIt && p.panel) {
            p.show();
        }
        return p;
    }
};
