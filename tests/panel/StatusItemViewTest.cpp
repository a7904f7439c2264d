/*
 * Drives StatusItemView and MenubarController under PanelFixture, checking what reaches the item's
 * action, when the face is redrawn, how large the drawn faces are and where they are transparent,
 * and where the item is placed. Clock::advanceForTesting stands for elapsed time, so the geometry
 * polling started by waitForGeometry is checked without real waits, by counting calls to the
 * geometry source and geometryKnown signals. PanelTheme cases decide which picture name
 * MenubarController picks. LogCapture checks that repeated picture updates stay silent.
 */
#include "PanelFixture.h"

#include "client/shell/panel/StatusItemView.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/NamedImage.h"
#include "platform/foundation/Clock.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

namespace {

using StatusItemViewTest = PanelFixture;

// The five sends are mouseDown, rightMouseDown, a Context and a Trigger activation, and the
// accessibility press. duringClick is overwritten by each send, so its final false comes from the
// press, which runs the action outside the click-handling state that mouseDown sets.
TEST_F(StatusItemViewTest, ClicksOfEitherButtonAndThePressActionSendTheAction) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    int sent = 0;
    bool duringClick = false;
    view.setAction([&] {
        ++sent;
        duringClick = view.isHandlingClick();
    });
    view.mouseDown();
    EXPECT_TRUE(duringClick);
    view.rightMouseDown();
    emit view.statusItem()->activated(QSystemTrayIcon::Context);
    emit view.statusItem()->activated(QSystemTrayIcon::Trigger);
    view.accessibilityPerformAction(QStringLiteral("press"));
    EXPECT_FALSE(duringClick);
    EXPECT_EQ(sent, 5);
    EXPECT_FALSE(view.isHandlingClick());
    EXPECT_EQ(StatusItemView::accessibilityActionNames(), QStringList{"press"});
    EXPECT_EQ(StatusItemView::accessibilityActionDescription(QStringLiteral("press")), "press");
}

// Setting the same image again, unhighlighting an item that is not highlighted, and changing the
// alternate image while it is not shown must all leave drawCount unchanged. Only the switch to
// highlighted adds one draw.
TEST_F(StatusItemViewTest, RedrawsOnlyOnChangesAndShowsTheAlternatePictureHighlighted) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    view.setImage(QStringLiteral("DuzidUdi_Black"));
    view.setAlternateImage(QStringLiteral("DuzidUdi_White"));
    const int draws = view.drawCount();
    view.setImage(QStringLiteral("DuzidUdi_Black"));
    view.setHighlighted(false);
    // The alternate picture is not on show while not highlighted.
    view.setAlternateImage(QStringLiteral("DuzidUdi_White-active"));
    EXPECT_EQ(view.drawCount(), draws);
    view.setAlternateImage(QStringLiteral("DuzidUdi_White"));

    view.setHighlighted(true);
    EXPECT_EQ(view.drawCount(), draws + 1);
    EXPECT_TRUE(view.statusItem()->property("isHighlighted").toBool());
    // While highlighted, the item's named image is still the normal name.
    EXPECT_EQ(NamedImage::nameOf(view.statusItem()), "DuzidUdi_Black");

    // The face: the bar's size, the highlight behind, the picture centred.
    const QImage face = view.drawRect().toImage();
    // At scale 1 the face is 24 by 22. Pixel (0, 11) is the left edge at mid-height: it is opaque
    // only while the highlight is painted behind the picture.
    EXPECT_EQ(face.size(), QSize(24, 22));
    EXPECT_EQ(qAlpha(face.pixel(0, 11)), 255);
    view.setHighlighted(false);
    EXPECT_EQ(qAlpha(view.drawRect().toImage().pixel(0, 11)), 0);

    // At scale 2 the pixel size doubles to 48 by 44, but the device-independent size stays 24 by
    // 22, so the face takes the same room in the bar.
    const QPixmap dense = view.drawRect(2.0);
    EXPECT_EQ(dense.size(), QSize(48, 44));
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(24, 22));
}

TEST_F(StatusItemViewTest, TheTrayIsGivenASquareFaceForEachSlotSize) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    view.setImage(QStringLiteral("DuzidUdi_Black"));
    view.setAlternateImage(QStringLiteral("DuzidUdi_White"));
    view.setHighlighted(true);
    // availableSizes gives no promised order, so the list is sorted by width before it is
    // compared.
    QList<QSize> sizes = view.statusItem()->icon().availableSizes();
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {44, 44}, {48, 48}}));
    // The highlight fills the slot, or a point less at a whole scale; it is centred in a slot
    // larger than the larger picture, not blown up.
    const struct {
        // Side of the square asked for.
        int pixels;
        // First opaque column and row of the highlight. For 48 with margin 2, columns 0 and 1 are
        // clear and column 2 is filled, leaving 44 pixels. For 64 with margin 10, the filled span
        // is 64 - 20 = 44, the largest slot's size.
        int margin;
    } cases[] = {{16, 0}, {22, 0}, {24, 1}, {32, 0}, {44, 0}, {48, 2}, {64, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        const QImage square = view.traySquare(c.pixels).toImage();
        ASSERT_EQ(square.size(), QSize(c.pixels, c.pixels));
        const int middle = c.pixels / 2;
        EXPECT_EQ(qAlpha(square.pixel(c.margin, middle)), 255);
        EXPECT_EQ(qAlpha(square.pixel(middle, c.margin)), 255);
        if (c.margin > 0) {
            EXPECT_EQ(qAlpha(square.pixel(c.margin - 1, middle)), 0);
            // Row pixels - margin is the first clear row at the bottom, so the highlight is
            // checked to be centred and not just cut off at the top and left.
            EXPECT_EQ(qAlpha(square.pixel(middle, c.pixels - c.margin)), 0);
        }
    }
}

TEST_F(StatusItemViewTest, WithoutTrayGeometryTheItemSitsAtTheTopRightCorner) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRectF global = BottomLeftFrames::screenToGlobal(view.globalRect());
    // QRect::right() is left + width - 1, hence the + 1 before subtracting the 24-point width.
    EXPECT_EQ(global, QRectF(screen.right() + 1 - 24, screen.top(), 24, 22));
}

// A null frame, a zero-sized one, and a sized frame at (0, 0) all count as unplaced. A frame at x
// = 0 but lower on the screen counts as known.
TEST_F(StatusItemViewTest, OnlyAFrameThePlacedIconHasCountsAsKnown) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRectF corner(screen.right() + 1 - 24, screen.top(), 24, 22);
    struct Case {
        const char* what;
        QRect tray;
        bool known;
    } cases[] = {
        {"no frame", QRect(), false},
        {"empty frame", QRect(400, 0, 0, 0), false},
        {"not taken in yet", QRect(0, 0, 22, 22), false},
        {"in a bar at the top", QRect(400, 0, 24, 22), true},
        {"in a bar at the left edge", QRect(0, 300, 24, 24), true},
        {"in a bar at the bottom", QRect(900, screen.bottom() - 23, 24, 24), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source captures the loop element by reference, which is valid because it is only
        // called within the same iteration.
        view.setGeometrySource([&c] { return c.tray; });
        EXPECT_EQ(view.hasKnownGeometry(), c.known);
        const QRectF global = BottomLeftFrames::screenToGlobal(view.globalRect());
        // A known frame comes back as it is. Any other case falls back to the top-right corner.
        EXPECT_EQ(global, c.known ? QRectF(c.tray) : corner);
    }
}

// The source starts at (0, 0), which counts as unplaced, so three polls stay silent. One poll
// after the frame moves emits geometryKnown once. A later move within 30 seconds emits nothing,
// because the wait has ended.
TEST_F(StatusItemViewTest, WaitingForGeometryTellsOnceWhenTheTrayPlacesTheIcon) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    QRect tray(0, 0, 22, 22);
    view.setGeometrySource([&tray] { return tray; });
    int told = 0;
    QObject::connect(&view, &StatusItemView::geometryKnown, [&told] { ++told; });
    view.waitForGeometry();
    Clock::advanceForTesting(std::chrono::milliseconds(3 * StatusItemView::kGeometryPollMs));
    EXPECT_EQ(told, 0);
    tray = QRect(700, 0, 24, 22);
    Clock::advanceForTesting(std::chrono::milliseconds(StatusItemView::kGeometryPollMs));
    EXPECT_EQ(told, 1);
    tray = QRect(720, 0, 24, 22);
    Clock::advanceForTesting(std::chrono::seconds(30));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(view.isWaitingForGeometry());
}

// A desktop without a tray host never places the icon: the wait asks often only at first, and
// still hears a tray that comes up much later.
TEST_F(StatusItemViewTest, AnUnansweredWaitAsksLessOftenAndStillHearsALateTray) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    QRect tray;
    int asked = 0;
    view.setGeometrySource([&] {
        ++asked;
        return tray;
    });
    int told = 0;
    QObject::connect(&view, &StatusItemView::geometryKnown, [&told] { ++told; });
    view.waitForGeometry();

    Clock::advanceForTesting(std::chrono::seconds(1));
    // At least 8 asks in the first second means an interval of 125 ms or less at first.
    EXPECT_GE(asked, 8);
    Clock::advanceForTesting(std::chrono::minutes(1));
    const int afterAMinute = asked;
    EXPECT_LE(afterAMinute, 100);
    // Left alone for an hour: not once a second, let alone ten times.
    Clock::advanceForTesting(std::chrono::hours(1));
    // Between 600 and 900 asks in 3600 seconds bounds the later interval to 4 to 6 seconds.
    EXPECT_LE(asked - afterAMinute, 3600 / 4);
    EXPECT_GE(asked - afterAMinute, 3600 / 6);
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(view.isWaitingForGeometry());

    tray = QRect(700, 0, 24, 22);
    // A single longest interval is enough for the late tray to be seen, which ends the wait.
    Clock::advanceForTesting(std::chrono::milliseconds(StatusItemView::kGeometryPollLongestMs));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(view.isWaitingForGeometry());
}

} // namespace

#include "client/shell/panel/MenubarController.h"
#include "platform/appkit/PanelTheme.h"
#include "support/LogCapture.h"

namespace {

using TrayPictureTest = PanelFixture;

// The picture stands out from the desktop's panel, not from the application's windows: a light
// window palette on a dark panel still gets the white picture.
TEST_F(TrayPictureTest, ThePictureFollowsTheDesktopsPanelNotTheWindowPalette) {
    using Scheme = PanelTheme::ColourScheme;
    // GNOME and XFCE count as dark whatever the scheme, and KDE follows the scheme. A
    // colon-separated list such as "ubuntu:GNOME" still matches GNOME. An empty desktop with an
    // unknown scheme counts as dark.
    const struct {
        const char* desktop;
        Scheme scheme;
        bool dark;
    } cases[] = {
        {"GNOME", Scheme::Light, true},       {"ubuntu:GNOME", Scheme::NoPreference, true},
        {"KDE", Scheme::Light, false},        {"KDE", Scheme::Dark, true},
        {"XFCE", Scheme::NoPreference, true}, {"", Scheme::Unknown, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanelTheme::isDark(QString::fromLatin1(c.desktop), c.scheme), c.dark)
            << c.desktop << " " << static_cast<int>(c.scheme);
    }

    // A light window palette is required first, so a white picture can only come from the
    // desktop's panel.
    ASSERT_GE(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    // This is called after each change of the variable, so PanelTheme does not keep an answer from
    // before the change.
    PanelTheme::forgetForTesting();
    {
        // The scope destroys the item before the variable is restored.
        MenubarController item;
        EXPECT_EQ(item.image(), "DuzidUdi_White");
        item.updateNormalIcon();
        EXPECT_EQ(item.image(), "DuzidUdi_White");
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    PanelTheme::forgetForTesting();
}

// The spool poll asks for the picture every three seconds; asking again changes nothing and
// leaves no line.
TEST_F(TrayPictureTest, AskingForTheSamePictureAgainLeavesNoLine) {
    MenubarController item;
    // The first update runs before the capture starts, so only the repeats are checked for output.
    item.updateNormalIcon();
    LogCapture log;
    for (int i = 0; i < 5; ++i) {
        item.updateNormalIcon();
    }
    EXPECT_EQ(log.text(), QString());
}

} // namespace
