#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

// The interface files of the secure-print panels, built in code. Every outlet is a child whose
// object name is the outlet's name. A job-type matrix is a widget holding one radio button per
// cell; each cell carries its tag (1, 2, 3) and, once the panel has set it, its represented
// object as the properties "tag" and "representedObject".
class SecurePrintInterfaces {
public:
    static constexpr const char* kClassicInterface = "ZEPSecurePrintPDE";
    static constexpr const char* kEncryptedInterface = "ZEPEncryptedSecurePrintPDE";

    // The root view ("_panelView") of the named interface, without a parent; null for a name
    // that is none of them.
    static QWidget* load(const QString& name);

    // The matrix's cell with the tag, or null.
    static QAbstractButton* cellWithTag(const QWidget* matrix, int tag);
    // Gives the cell its title and represented object.
    static void setCell(const QWidget* matrix, int tag, const QString& title,
                        const QString& representedObject);
    // Selects the cell with the tag; false when there is none.
    static bool selectCellWithTag(const QWidget* matrix, int tag);
    // Selects the cell whose represented object equals the text; false when there is none.
    static bool selectCellWithObject(const QWidget* matrix, const QString& representedObject);
    // The tag of the selected cell, or 0 when none is selected.
    static int selectedTag(const QWidget* matrix);
    // The represented object of the selected cell, or the empty text.
    static QString selectedObject(const QWidget* matrix);
};
