#pragma once

class QWidget;

// The printer-settings panel's interface: a tab view of four tabs holding one control per owned
// option (with a label field beside each pop-up), the job-spool box, the job-copy folder button
// and the version label. Every outlet is a child whose object name is the outlet's name.
class PrinterSettingPDEView {
public:
    // The root view ("pdeView"), without a parent.
    static QWidget* build();
};
