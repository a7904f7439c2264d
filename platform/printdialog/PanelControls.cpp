/*
 * Finds a named widget below the root and drives it according to its type, through the calls and
 * signals a person's input would produce, so the panel's own handlers run. Every refusal writes a
 * reason and returns false; with a null error pointer the reason goes into a local text that is
 * thrown away.
 */
#include "platform/printdialog/PanelControls.h"

#include "platform/printdialog/PdeTrace.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

bool PanelControls::operate(QWidget* root, const QString& controlName, const QString& value,
                            QString* error) {
    PDE_TRACE("PanelControls", "operate");
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!root) {
        why = QStringLiteral("no panel view");
        return false;
    }
    QWidget* control = root->findChild<QWidget*>(controlName);
    if (!control) {
        why = QStringLiteral("no control %1").arg(controlName);
        return false;
    }
    if (control->isHidden() || !control->isEnabled()) {
        why = QStringLiteral("control %1 is hidden or disabled").arg(controlName);
        return false;
    }
    if (auto* cell = qobject_cast<QRadioButton*>(control)) {
        // The value is compared in lower case, so "ON" also works; only turning on is offered, and
        // a button that is already checked is left alone.
        if (value.toLower() != QLatin1String("on")) {
            why = QStringLiteral("radio button %1 can only be turned on").arg(controlName);
            return false;
        }
        if (!cell->isChecked()) {
            cell->click();
        }
        return true;
    }
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        // As typed: the panel sees an edit and may refuse it, as it would a keystroke; then the
        // person leaves the field.
        field->setText(value);
        // setText emits no textEdited, so it is emitted here by hand, followed by editingFinished
        // as when the person leaves the field.
        emit field->textEdited(value);
        emit field->editingFinished();
        return true;
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        if (value.toLower() != QLatin1String("click")) {
            why = QStringLiteral("button %1 can only be clicked").arg(controlName);
            return false;
        }
        button->click();
        return true;
    }
    if (auto* stepper = qobject_cast<QAbstractSpinBox*>(control)) {
        const QString v = value.toLower();
        if (v != QLatin1String("up") && v != QLatin1String("down")) {
            why = QStringLiteral("stepper %1 takes up or down, not %2").arg(controlName, value);
            return false;
        }
        // One step of the box's own step size, the same as a single press of its arrow.
        stepper->stepBy(v == QLatin1String("up") ? 1 : -1);
        return true;
    }
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        const QString v = value.toLower();
        bool on = false;
        if (v == QLatin1String("on") || v == QLatin1String("true") || v == QLatin1String("1")) {
            on = true;
        } else if (v != QLatin1String("off") && v != QLatin1String("false") &&
                   v != QLatin1String("0")) {
            why = QStringLiteral("check box %1 takes on or off, not %2").arg(controlName, value);
            return false;
        }
        // Clicks only when the state differs, so the panel sees a normal toggle; a partially
        // checked box counts as on, so "on" leaves it unchanged.
        if ((box->checkState() != Qt::Unchecked) != on) {
            box->click();
        }
        return true;
    }
    if (auto* popUp = qobject_cast<QComboBox*>(control)) {
        // The item data (the choice keyword) is searched before the visible title. Because of
        // this, a value equal to one item's keyword and another item's title picks the keyword's
        // item.
        int index = popUp->findData(value);
        if (index < 0) {
            index = popUp->findText(value);
        }
        if (index < 0) {
            why = QStringLiteral("pop-up %1 has no item %2").arg(controlName, value);
            return false;
        }
        popUp->setCurrentIndex(index);
        // setCurrentIndex emits no activated, the signal a person's choice produces, so it is
        // emitted by hand for panels that listen to it.
        emit popUp->activated(index);
        return true;
    }
    why = QStringLiteral("%1 is no check box, radio button, pop-up, text field, button or stepper")
              .arg(controlName);
    return false;
}
