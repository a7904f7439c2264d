#pragma once

class PluginBundle;
class QWidget;

// The position-adjustment panel's interface ("ZEPPrtPosAdj"): the adjustment box, the side
// caption with the simplex / long-edge / short-edge matrix and the front / back matrix, the
// scale, position and skew groups (caption, labels, value fields with their tags, steppers and
// the preview pictures of the front and back, each an image view named after its picture), the
// reset, save, AP reset, test-print and help controls, the version field, and the help window
// ("helpView") with its scroll view, text, version field and OK button. Matrices take the form
// of the other panels: a widget named after the outlet holding an exclusive button group whose
// ids are the cell tags. Texts are set by the panel.
class PrintPositionAdjustPDEView {
public:
    // The tags of the five value fields.
    static constexpr int kXScaleTag = 11;
    static constexpr int kYScaleTag = 12;
    static constexpr int kXPositionTag = 21;
    static constexpr int kYPositionTag = 22;
    static constexpr int kSkewTag = 31;

    // The root view ("pdeView"), without a parent; the help window is a child window of it.
    static QWidget* build(const PluginBundle& bundle);
};
