/*
 * Rebuilds a combo box from a PPD option's choices in PPD order. Each item shows the decoded
 * choice text and carries the choice keyword as its data.
 */
#include "dialog_extensions/common/PopUpButtonCommon.h"

#include "dialog_extensions/common/PpdText.h"
#include "platform/printdialog/PdeTrace.h"

#include <QComboBox>

void PopUpButtonCommon::setMenuFromPPDOption(QComboBox* popUp, const ppd_option_t* option) {
    PDE_TRACE("PopUpButtonCommon", "setMenuFromPPDOption");
    if (!popUp) {
        return;
    }
    popUp->clear();
    if (!option || option->num_choices < 1) {
        return;
    }
    for (int i = 0; i < option->num_choices; ++i) {
        // A choice whose text is null or not valid UTF-8 is titled with its keyword instead.
        const ppd_choice_t& choice = option->choices[i];
        // Two choices with one text stay two items: the keyword tells them apart.
        popUp->addItem(PpdText::decode(choice.text).value_or(QString::fromLatin1(choice.choice)),
                       QString::fromUtf8(choice.choice));
    }
}
