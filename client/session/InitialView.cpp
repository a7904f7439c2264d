#include "client/session/InitialView.h"

#include "client/shell/PageParts.h"

#include <QPushButton>

InitialView::InitialView(QWidget* parent)
    : LinkedView(QStringLiteral("guestSuccessMessageScreen"), parent) {
    PageParts::background(this, "guestPrintSuccessBgImage", QStringLiteral("setup_background"));
    PageParts::picture(this, "guestPrintSuccessIconImage", {260, 250, 80, 80},
                       QStringLiteral("setup_guest"));
    PageParts::title(this, nullptr, {40, 200, 520, 36}, QStringLiteral("Your print is ready"));
    PageParts::button(this, "guestPrintSuccessQuorButton", PageParts::kBackButton,
                      QStringLiteral("About Quor"));
    PageParts::button(this, "guestPrintSuccessDoneButton", PageParts::kNextButton,
                      QStringLiteral("Done"));
}
