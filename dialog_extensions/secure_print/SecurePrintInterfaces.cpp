/*
 * Builds the two secure-print interfaces in code, chosen by name in load, and offers helpers that
 * treat a widget holding a QButtonGroup as a matrix of cells. Each cell is addressed by its tag,
 * which is its group id, and carries a represented-object string in a dynamic property. Both
 * interfaces share the three-cell job-type matrix and a version label. The classic one adds a job
 * name, a PIN and a description, while the encrypted one adds an automatic-name box, a job name
 * and a password. The panel finds every control by object name.
 */
#include "dialog_extensions/secure_print/SecurePrintInterfaces.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {

// Names of the dynamic properties; the tag also equals the cell's id in its group.
const char* kTagProperty = "tag";
const char* kObjectProperty = "representedObject";

// The widget is parented for ownership and given the object name the panel looks it up by.
template <typename T> T* named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A group box holding a matrix of three radio cells, the first one selected.
QGroupBox* jobTypeBox(QWidget* root) {
    auto* box = named<QGroupBox>(root, "_jobTypeBox");
    auto* boxLayout = new QVBoxLayout(box);
    auto* matrix = named<QWidget>(box, "_jobTypeMatrix");
    boxLayout->addWidget(matrix);
    auto* cells = new QVBoxLayout(matrix);
    auto* group = new QButtonGroup(matrix);
    group->setExclusive(true);
    // Ids run from 1 to 3 and match the tags, so cellWithTag can look cells up by group id.
    for (int tag = 1; tag <= 3; ++tag) {
        auto* cell = new QRadioButton(matrix);
        cell->setObjectName(QStringLiteral("jobTypeCell%1").arg(tag));
        cell->setProperty(kTagProperty, tag);
        group->addButton(cell, tag);
        cells->addWidget(cell);
    }
    // Selecting the first cell means a fresh matrix always has a selection.
    group->button(1)->setChecked(true);
    return box;
}

QLineEdit* secretField(QWidget* parent, const char* name) {
    auto* field = named<QLineEdit>(parent, name);
    // A PIN or password is never shown on screen.
    field->setEchoMode(QLineEdit::Password);
    return field;
}

QWidget* classicInterface() {
    // The root has no parent, so the caller owns the whole tree.
    auto* root = named<QWidget>(nullptr, "_panelView");
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(jobTypeBox(root));

    auto* pinBox = named<QGroupBox>(root, "_jobPINBox");
    auto* grid = new QGridLayout(pinBox);
    auto* nameLabel = named<QLabel>(pinBox, "_jobNameLabel");
    auto* nameField = named<QLineEdit>(pinBox, "_jobNameTextField");
    nameLabel->setBuddy(nameField);
    grid->addWidget(nameLabel, 0, 0, Qt::AlignRight);
    grid->addWidget(nameField, 0, 1);
    auto* pinLabel = named<QLabel>(pinBox, "_jobPasswordLabel");
    auto* pinField = secretField(pinBox, "_jobPasswordTextField");
    pinLabel->setBuddy(pinField);
    grid->addWidget(pinLabel, 1, 0, Qt::AlignRight);
    grid->addWidget(pinField, 1, 1);
    auto* description = named<QLabel>(pinBox, "_descriptionLabel");
    description->setWordWrap(true);
    grid->addWidget(description, 2, 0, 1, 2);
    layout->addWidget(pinBox);

    layout->addStretch(1);
    layout->addWidget(named<QLabel>(root, "_pdeVersionLabel"), 0, Qt::AlignRight);
    return root;
}

QWidget* encryptedInterface() {
    auto* root = named<QWidget>(nullptr, "_panelView");
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(jobTypeBox(root));

    auto* optionBox = named<QGroupBox>(root, "_jobTypeOptionBox");
    auto* grid = new QGridLayout(optionBox);
    auto* nameLabel = named<QLabel>(optionBox, "_jobNameLabel");
    auto* nameField = named<QLineEdit>(optionBox, "_jobNameTextField");
    nameLabel->setBuddy(nameField);
    auto* automatic = named<QCheckBox>(optionBox, "_jobNameButton");
    // Automatic naming is on by default.
    automatic->setChecked(true);
    grid->addWidget(nameLabel, 0, 0, Qt::AlignRight);
    // The check box sits beside the label in row 0, and the name field goes below it in the same
    // column.
    grid->addWidget(automatic, 0, 1);
    grid->addWidget(nameField, 1, 1);
    auto* passwordLabel = named<QLabel>(optionBox, "_passwordLabel");
    auto* passwordField = secretField(optionBox, "_passwordTextField");
    passwordLabel->setBuddy(passwordField);
    grid->addWidget(passwordLabel, 2, 0, Qt::AlignRight);
    grid->addWidget(passwordField, 2, 1);
    layout->addWidget(optionBox);

    layout->addStretch(1);
    layout->addWidget(named<QLabel>(root, "_pdeVersionLabel"), 0, Qt::AlignRight);
    return root;
}

} // namespace

QWidget* SecurePrintInterfaces::load(const QString& name) {
    if (name == QLatin1String(kClassicInterface)) {
        return classicInterface();
    }
    if (name == QLatin1String(kEncryptedInterface)) {
        return encryptedInterface();
    }
    // Any other name gives null.
    return nullptr;
}

QAbstractButton* SecurePrintInterfaces::cellWithTag(const QWidget* matrix, int tag) {
    if (!matrix) {
        return nullptr;
    }
    // findChild searches recursively and returns one QButtonGroup; each matrix built here holds
    // exactly one.
    const auto* group = matrix->findChild<QButtonGroup*>();
    return group ? group->button(tag) : nullptr;
}

int SecurePrintInterfaces::selectedTag(const QWidget* matrix) {
    const auto* group = matrix ? matrix->findChild<QButtonGroup*>() : nullptr;
    // checkedId is -1 when nothing is checked, which becomes 0. Since tags start at 1, 0 means no
    // selection.
    return group ? std::max(group->checkedId(), 0) : 0;
}

QString SecurePrintInterfaces::selectedObject(const QWidget* matrix) {
    const QAbstractButton* cell = cellWithTag(matrix, selectedTag(matrix));
    // No selection gives tag 0, which finds no cell and so yields an empty string.
    return cell ? cell->property(kObjectProperty).toString() : QString();
}

void SecurePrintInterfaces::setCell(const QWidget* matrix, int tag, const QString& title,
                                    const QString& representedObject) {
    // An unknown tag is ignored.
    if (QAbstractButton* cell = cellWithTag(matrix, tag)) {
        cell->setText(title);
        cell->setProperty(kObjectProperty, representedObject);
    }
}

bool SecurePrintInterfaces::selectCellWithTag(const QWidget* matrix, int tag) {
    QAbstractButton* cell = cellWithTag(matrix, tag);
    if (!cell) {
        return false;
    }
    // The exclusive group unchecks the cell that was checked before.
    cell->setChecked(true);
    return true;
}

bool SecurePrintInterfaces::selectCellWithObject(const QWidget* matrix,
                                                 const QString& representedObject) {
    const auto* group = matrix ? matrix->findChild<QButtonGroup*>() : nullptr;
    if (!group) {
        return false;
    }
    // The first cell in the group's list whose object matches is selected; a later duplicate is
    // never reached.
    for (QAbstractButton* cell : group->buttons()) {
        if (cell->property(kObjectProperty).toString() == representedObject) {
            cell->setChecked(true);
            return true;
        }
    }
    return false;
}
