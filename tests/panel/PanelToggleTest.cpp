#include "PanelFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/StatusItemView.h"
#include "client/state/SessionFlags.h"

namespace {

using PanelToggleTest = PanelFixture;

TEST_F(PanelToggleTest, ItemClickTogglesThePanelAndTheHighlightFollowsIt) {
    signIn();
    ViewNavigation controller;
    controller.makeMenubarController();
    MenubarController* item = controller.menubarController();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(controller.statusItemViewForPanelController(nullptr), item->statusItemView());

    item->statusItemView()->mouseDown();
    PanelController* panel = controller.panelController();
    EXPECT_TRUE(panel->hasActivePanel());
    EXPECT_TRUE(item->hasActiveIcon());
    EXPECT_TRUE(panel->window()->isVisible());

    // A right click closes it like a left click.
    item->statusItemView()->rightMouseDown();
    EXPECT_FALSE(panel->hasActivePanel());
    EXPECT_FALSE(item->hasActiveIcon());

    // Closing by itself (another window took the focus) turns the highlight off.
    controller.togglePanel();
    ASSERT_TRUE(item->hasActiveIcon());
    panel->windowDidResignKey();
    EXPECT_FALSE(item->hasActiveIcon());
    EXPECT_EQ(controller.panelController(), panel);

    // A click on the item right after the panel lost the focus is the click that took it:
    // the panel stays closed.
    item->statusItemView()->mouseDown();
    EXPECT_FALSE(panel->hasActivePanel());
    EXPECT_FALSE(item->hasActiveIcon());
    EXPECT_FALSE(panel->window()->isVisible());
    // The next click opens it again.
    item->statusItemView()->mouseDown();
    EXPECT_TRUE(panel->hasActivePanel());
    EXPECT_TRUE(item->hasActiveIcon());
}

TEST_F(PanelToggleTest, AuthorisationSignsThePanelOutThroughItsHandOffs) {
    signIn();
    AuthHandOffs::shared().reset();
    ViewNavigation::installPanelHandOffs();
    SessionFlags::shared().clearReadyForPrint.setNo();
    AuthHandOffs::call(AuthHandOffs::shared().clearReadyForPrintArray, "clearReadyForPrintArray");
    EXPECT_TRUE(SessionFlags::shared().clearReadyForPrint.isYes());
    EXPECT_TRUE(UserDefaults::contains(QStringLiteral("usernameSession")));
    AuthHandOffs::call(AuthHandOffs::shared().signinPanel, "signinPanel");
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("userIdSession")));
    AuthHandOffs::shared().reset();
}

} // namespace
