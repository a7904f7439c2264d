/*
 * Holds two static tables: page factories keyed by outlet name, and links as (page, link name,
 * target page). build() first makes every page, names it by its outlet and gives it to the window.
 * It then resolves each link by looking both pages up by that name in the window and calling
 * setLink. That order matters, because a link can only be set once both of its pages exist. Links
 * that cannot be resolved or are refused are only logged, and building continues.
 */
#include "client/shell/wizard/WizardPages.h"

#include "client/session/GuestEnableView.h"
#include "client/session/GuestView.h"
#include "client/session/InitialView.h"
#include "client/session/LoginView.h"
#include "client/session/SchoolListViewController.h"
#include "client/shell/wizard/FeedbackView.h"
#include "client/shell/wizard/FirstIntroscreen.h"
#include "client/shell/wizard/LabPrintTimer.h"
#include "client/shell/wizard/PromptEnableView.h"
#include "client/shell/wizard/SecondIntroScreen.h"
#include "client/shell/wizard/SelectionView.h"
#include "client/shell/wizard/SliderView.h"
#include "client/shell/wizard/ThirdIntroScreen.h"
#include "client/shell/wizard/WizardWindow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

const std::vector<WizardPages::Page>& WizardPages::pages() {
    // Built once, on the first call; the thirteen entries are added to the window in this order.
    // Each factory returns a page without a parent, and addPage then reparents it into the
    // window's page host, which owns it from then on.
    static const std::vector<Page> table{
        {"loginScreen", [] { return new LoginView; }},
        {"userTypeSelectionScreen", [] { return new SelectionView; }},
        {"schoolSelectionScreen", [] { return new SchoolListViewController; }},
        {"timeoutSelectionScreen", [] { return new SliderView; }},
        {"labPrintTimeoutScreen", [] { return new LabPrintTimer; }},
        {"promptEnableScreen", [] { return new PromptEnableView; }},
        {"guestEnableScreen", [] { return new GuestEnableView; }},
        {"firstIntroScreen", [] { return new FirstIntroscreen; }},
        {"secondIntroScreen", [] { return new SecondIntroScreen; }},
        {"thirdIntroScreen", [] { return new ThirdIntroScreen; }},
        {"feedbackScreen", [] { return new FeedbackView; }},
        {"guestPrintingScreen", [] { return new GuestView; }},
        {"guestSuccessMessageScreen", [] { return new InitialView; }},
    };
    return table;
}

// The moves follow these links: computer type -> school list -> (lab computers) session
// time-out -> lab print time-out -> print prompt -> guest printing -> login; (personal
// computers) school list -> login; after a first sign-in the three introduction pages; the
// guest print's pages hang off the login page.
const std::vector<WizardPages::Link>& WizardPages::links() {
    // Link names repeat across pages ("subNextview", "nextView" and so on) and are resolved per
    // page, so the same name can lead somewhere different from each page. loginScreen alone has
    // four links.
    static const std::vector<Link> table{
        {"userTypeSelectionScreen", "subNextview", "schoolSelectionScreen"},
        {"schoolSelectionScreen", "subPrevview", "userTypeSelectionScreen"},
        {"schoolSelectionScreen", "subview", "timeoutSelectionScreen"},
        {"schoolSelectionScreen", "nextView", "loginScreen"},
        {"timeoutSelectionScreen", "subNextview", "labPrintTimeoutScreen"},
        {"labPrintTimeoutScreen", "subPrevview", "timeoutSelectionScreen"},
        {"labPrintTimeoutScreen", "subNextview", "promptEnableScreen"},
        {"promptEnableScreen", "subPrevview", "labPrintTimeoutScreen"},
        {"promptEnableScreen", "subNextview", "guestEnableScreen"},
        {"guestEnableScreen", "subPrevview", "promptEnableScreen"},
        {"guestEnableScreen", "subNextview", "loginScreen"},
        {"firstIntroScreen", "nextView", "secondIntroScreen"},
        {"secondIntroScreen", "previousView", "firstIntroScreen"},
        {"secondIntroScreen", "nextView", "thirdIntroScreen"},
        {"thirdIntroScreen", "previousView", "secondIntroScreen"},
        {"thirdIntroScreen", "subview", "loginScreen"},
        {"thirdIntroScreen", "goFeedBackView", "feedbackScreen"},
        {"guestPrintingScreen", "subPrevview", "loginScreen"},
        {"guestPrintingScreen", "nextView", "guestSuccessMessageScreen"},
        {"guestSuccessMessageScreen", "previousView", "loginScreen"},
        {"loginScreen", "subNextview", "guestPrintingScreen"},
        {"loginScreen", "previousView", "userTypeSelectionScreen"},
        {"loginScreen", "subPrevview", "timeoutSelectionScreen"},
        {"loginScreen", "nextView", "firstIntroScreen"},
    };
    return table;
}

void WizardPages::build(WizardWindow& window) {
    ScopedTrace trace("WizardPages", "build");
    for (const Page& page : pages()) {
        // The result is used without a null check, so every factory must return a page.
        LinkedView* made = page.make();
        // The outlet becomes the object name, which is how WizardWindow::page and
        // showPreferencesCancel find and recognise the page.
        made->setObjectName(QLatin1String(page.outlet));
        window.addPage(made);
    }
    for (const Link& link : links()) {
        LinkedView* from = window.page(QLatin1String(link.from));
        LinkedView* to = window.page(QLatin1String(link.to));
        // setLink runs only when both pages were found, and a false answer from it is logged the
        // same way. For example, a misspelled target logs "no link subNextview
        // userTypeSelectionScreen -> <that name>".
        if (from == nullptr || to == nullptr || !from->setLink(QLatin1String(link.link), to)) {
            trace.log(QStringLiteral("no link %1 %2 -> %3")
                          .arg(QLatin1String(link.from), QLatin1String(link.link),
                               QLatin1String(link.to)));
        }
    }
}
