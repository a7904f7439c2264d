/*
 * Builds the shared-computer print-prompt page: an icon, an explanation, a checkbox, and Back and
 * Next buttons. The box starts from the stored "printPromptSession" value, and each click stores 1
 * or 0 at once, putting the box back when the store fails. Back and Next store nothing. They post
 * their navigation notification and clear the page's focus flag.
 */
#include "client/shell/wizard/PromptEnableView.h"

#include "client/shell/PageParts.h"
#include "client/state/SetupChoices.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

#include <QCheckBox>
#include <QPushButton>

PromptEnableView::PromptEnableView(QWidget* parent)
    : LinkedView(QStringLiteral("promptEnableScreen"), parent) {
    ScopedTrace trace("PromptEnableView", "awakeFromNib");
    PageParts::background(this, "promptBgImage", QStringLiteral("setup_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("After printing"));
    PageParts::picture(this, "promptIconImage", {260, 216, 80, 80}, QStringLiteral("setup_prompt"));
    PageParts::text(this, "promptEnableLabel", {70, 140, 460, 64},
                    QStringLiteral("When a signed-in user's print job has been sent, Quor can "
                                   "ask whether to sign out now or stay signed in."),
                    Qt::AlignCenter);

    // A stored 1 shows the box checked. A missing value, or any other value such as 0 or 2, shows
    // it unchecked.
    auto* box = new QCheckBox(QStringLiteral("Ask after each print"), this);
    box->setObjectName(QStringLiteral("promptCheckbox"));
    BottomLeftFrames::setFrame(box, {228, 100, 200, 28});
    // The box shows what is stored, so a page shown again never contradicts the setting.
    box->setChecked(GeneralModel().plistValue(QStringLiteral("printPromptSession")).toInt() == 1);
    // The clicked signal fires only on user action, so the setChecked calls here and in
    // checkBoxState never trigger a store by themselves.
    connect(box, &QCheckBox::clicked, this, [this, box] { checkBoxState(box); });

    auto* back =
        PageParts::button(this, "promptBackButton", PageParts::kBackButton, QStringLiteral("Back"));
    PageParts::onPress(back, [this] { goBackFromPromptScreen(); });
    auto* next =
        PageParts::button(this, "promptNextButton", PageParts::kNextButton, QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { goNextToPromptScreen(); });

    // The explanation label is found by the name given when it was built, then marked decorative.
    PageParts::decorative(findChild<QWidget*>(QStringLiteral("promptEnableLabel")));
    PageParts::describe(box, QStringLiteral("Prompt enable"),
                        QStringLiteral("This checkbox is used to enable the prompt"));
    PageParts::describe(next, QString(),
                        QStringLiteral("This button will navigate to the guest enable screen"));
    PageParts::describe(
        back, QString(),
        QStringLiteral("This button will navigate to the print timeout selection screen"));
}

QCheckBox* PromptEnableView::promptCheckbox() const {
    return findChild<QCheckBox*>(QStringLiteral("promptCheckbox"));
}

QAbstractButton* PromptEnableView::promptNextButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("promptNextButton"));
}

QAbstractButton* PromptEnableView::promptBackButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("promptBackButton"));
}

void PromptEnableView::checkBoxState(QCheckBox* box) {
    ScopedTrace trace("PromptEnableView", "checkBoxState");
    // The clicked signal has already flipped the box, so this is the new state: 1 for checked, 0
    // for unchecked.
    const int state = box->isChecked() ? 1 : 0;
    Logger::log(QStringLiteral(" print prompt state %1").arg(state));
    // On failure the box is set to the opposite of what was just tried: a failed store of 1
    // unchecks it again.
    if (!storeSettings({{QStringLiteral("printPromptSession"), state}})) {
        // Not stored: the box goes back to what the setting still says.
        box->setChecked(state == 0);
    }
}

void PromptEnableView::goBackFromPromptScreen() {
    ScopedTrace trace("PromptEnableView", "goBackFromPromptScreen");
    NotificationCenter::defaultCenter().post(QStringLiteral("promptToSliderScreen"));
    // Both directions reset the focus flag that pageDrawn receives.
    SetupChoices::shared().promptFocusSet = 0;
}

void PromptEnableView::goNextToPromptScreen() {
    ScopedTrace trace("PromptEnableView", "goNextToPromptScreen");
    NotificationCenter::defaultCenter().post(QStringLiteral("promptToGuestEnableScreen"));
    SetupChoices::shared().promptFocusSet = 0;
}

void PromptEnableView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // This page passes pageDrawn its focus flag and the checkbox as the widget to focus.
    pageDrawn(event, QStringLiteral("Logout promple enable screen"),
              &SetupChoices::shared().promptFocusSet, promptCheckbox());
}
