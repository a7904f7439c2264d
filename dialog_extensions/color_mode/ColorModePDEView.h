#pragma once

class PluginBundle;
class QWidget;

// The colour-mode panel's interface: the colour/grey matrices and the colour-mode pop-up above a
// tabless tab view whose page follows the colour mode; the graphics page holds the matching
// method, the ICC and print-simulation settings (another tabless tab view) and the report of the
// chosen profiles. Every outlet is a child whose object name is the outlet's name; a matrix is a
// widget holding an exclusive QButtonGroup whose button ids are the cell tags, and a tab view is
// a QStackedWidget whose pages carry the item names. Captions come from the bundle's strings.
class ColorModePDEView {
public:
    // The root view ("pdeView"), without a parent.
    static QWidget* build(const PluginBundle& bundle);
};
