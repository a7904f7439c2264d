/*
 * Checks that the job panel and its gear menu can be used through the accessibility tree and the
 * keyboard. One test checks that every push button a reader finds is named, offers a press action
 * and leads back to the panel window. Another checks that Tab moves through the panel in visual
 * order. The gear menu tests check that the menu's items are found from the application root, and
 * that a press by name or by Return reaches the application through MenuDelegate's counters or the
 * URL opener hook. The fixture clears the alert and URL hooks after each test so answers set in
 * one test do not reach the next.
 */
#include "PanelFixture.h"

#include "client/shell/panel/DeskNSTableView.h"
#include "client/shell/panel/MessagePopover.h"
#include "client/shell/panel/Panel.h"
#include "client/state/ClientState.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/UrlOpener.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

namespace {

class PanelAccessibility : public PanelFixture {
protected:
    // The hooks are cleared before the base teardown runs.
    void TearDown() override {
        Alerts::setAnswerer({});
        UrlOpener::setOpener({});
        PanelFixture::TearDown();
    }

    // The shown nodes under `root` of the roles a screen reader presses or ticks, by role and
    // the name it reads.
    static QMap<QPair<QAccessible::Role, QString>, QAccessibleInterface*>
    controlsUnder(QAccessibleInterface* root) {
        // Breadth-first walk: takeFirst makes the list a queue. An invisible node is skipped
        // together with its whole subtree, because its children are never queued. Keying by role
        // and name keeps a button and a radio button of the same name apart; two nodes with the
        // same role and name leave only the last one found.
        QMap<QPair<QAccessible::Role, QString>, QAccessibleInterface*> found;
        QList<QAccessibleInterface*> open{root};
        while (!open.isEmpty()) {
            QAccessibleInterface* node = open.takeFirst();
            if (node == nullptr || node->state().invisible) {
                continue;
            }
            const QAccessible::Role role = node->role();
            if (role == QAccessible::Button || role == QAccessible::RadioButton ||
                role == QAccessible::CheckBox) {
                found.insert({role, node->text(QAccessible::Name)}, node);
            }
            for (int i = 0; i < node->childCount(); ++i) {
                open << node->child(i);
            }
        }
        return found;
    }

    // The push buttons a screen reader finds under `root`, by the name it reads, walking the
    // tree as it does: child by child.
    static QMap<QString, QAccessibleInterface*> buttonsUnder(QAccessibleInterface* root) {
        // Same walk as controlsUnder, but keyed by name alone and limited to the Button role. Two
        // buttons with one name leave only the later one, and an unnamed button lands under the
        // empty-string key that the test checks for.
        QMap<QString, QAccessibleInterface*> found;
        QList<QAccessibleInterface*> open{root};
        while (!open.isEmpty()) {
            QAccessibleInterface* node = open.takeFirst();
            if (node == nullptr || node->state().invisible) {
                continue;
            }
            if (node->role() == QAccessible::Button) {
                found.insert(node->text(QAccessible::Name), node);
            }
            for (int i = 0; i < node->childCount(); ++i) {
                open << node->child(i);
            }
        }
        return found;
    }

    // A ready-to-print entry shaped as the service hands it over, with only the file name and the
    // release code varying. The first test expects the code to show up as a button named by the
    // code itself.
    static QVariantMap serviceEntry(const QString& name, const QString& code) {
        return {{QStringLiteral("filename"), name},
                {QStringLiteral("status"), QStringLiteral("READY_FOR_PRINT")},
                {QStringLiteral("releaseCode"), code},
                {QStringLiteral("numPages"), 2},
                {QStringLiteral("color"), true},
                {QStringLiteral("duplexType"), QStringLiteral("SIMPLEX")},
                {QStringLiteral("uploadTime"), QStringLiteral("10 Mar 2026 11:05")},
                {QStringLiteral("Date"), QStringLiteral("2026-03-10 11:05")}};
    }

    // Returns nullptr when column 0 of the row holds no index widget, or holds one that is not a
    // DeskNSTableView.
    DeskNSTableView* rowView(PanelController& panel, int row) {
        return qobject_cast<DeskNSTableView*>(
            panel.tableView()->indexWidget(panel.model()->index(row, 0)));
    }
};

// The rows' buttons were cells' overlays, out of the accessibility tree: a screen-reader user
// could neither find nor press Retry, delete, cancel or the release code. Every push button
// also has a name to be read by (the globe, gear and power pictures had none).
TEST_F(PanelAccessibility, EveryButtonIsNamedInTheTreeAndAPressActsAsAClick) {
    signIn();
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("Essay.doc"),
           QStringLiteral("37"));
    const QString failed =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Slides.pptx"));
    PanelController panel;
    SessionFlags::shared().clearReadyForPrint.setNo();
    panel.setReadyForPrintFiles(
        QVariantList{serviceEntry(QStringLiteral("Notes.pdf"), QStringLiteral("RC104477WQ"))});
    panel.setHasActivePanel(true);
    // Six rows is what the panel builds here from the two jobs and the one service entry.
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 6; }));
    ASSERT_TRUE(waitFor([&] { return panel.window()->isVisible(); }));

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(panel.window());
    ASSERT_NE(window, nullptr);
    const QMap<QString, QAccessibleInterface*> buttons = buttonsUnder(window);
    for (const char* name :
         {"Open Quor on the web", "Preferences", "Quit Quor", "Sign Out", "Delete Essay.doc",
          "Cancel the print of Essay.doc", "Retry Slides.pptx", "Delete Slides.pptx", "RC104477WQ",
          "Delete Notes.pdf"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(buttons.contains(QLatin1String(name)));
        QAccessibleInterface* button = buttons.value(QLatin1String(name));
        EXPECT_TRUE(button->actionInterface() != nullptr &&
                    button->actionInterface()->actionNames().contains(
                        QAccessibleActionInterface::pressAction()));
        // Its way up leads to the panel, as a screen reader walks back.
        QAccessibleInterface* up = button;
        // The climb is capped at ten parents, so a chain that never reaches the window fails the
        // expectation below instead of looping.
        for (int i = 0; i < 10 && up != nullptr && up->object() != panel.window(); ++i) {
            up = up->parent();
        }
        EXPECT_TRUE(up != nullptr && up->object() == panel.window());
    }
    // An empty key would mean some button reads no name at all.
    EXPECT_FALSE(buttons.contains(QString())) << "a button without a name";

    // The clipboard is cleared first so its later text can only come from pressing the
    // release-code button.
    QGuiApplication::clipboard()->clear();
    buttons.value(QStringLiteral("RC104477WQ"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor(
        [] { return QGuiApplication::clipboard()->text() == QLatin1String("RC104477WQ"); }));

    // Answer 0 is the confirming button, so the deletion goes ahead without a dialog waiting on a
    // person.
    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
    buttons.value(QStringLiteral("Delete Slides.pptx"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The removal is polled for because it does not finish within the press.
    EXPECT_TRUE(waitFor([&] { return !store_->checkUUID(failed); }));
}

// Tab goes through the panel as it is seen, top to bottom: rows made by later refreshes came
// after the older rows and after the footer's Sign Out, so the focus jumped between sections.
TEST_F(PanelAccessibility, TabFollowsWhatTheStudentSeesFromTopToBottom) {
    signIn();
    addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("doc_1.pdf"));
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 2; }));
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("doc_2.pdf"),
           QStringLiteral("30"));
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("doc_3.pdf"),
           QStringLiteral("40"));
    // The two later jobs reach the panel only through this refresh, after the panel was built,
    // which is the case the test is about.
    fetchRows(panel);
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 5; }));
    for (int r : {1, 2, 4}) {
        ASSERT_NE(rowView(panel, r), nullptr) << r;
    }
    // The last row must be visible before Tab can reach its buttons.
    ASSERT_TRUE(waitFor([&] { return rowView(panel, 4)->isVisible(); }));

    QWidget* window = panel.window();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    auto* first = window->findChild<QWidget*>(QStringLiteral("quorWeb"));
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return first->hasFocus(); }));
    QList<QWidget*> cycle{first};
    // At most 40 Tabs are sent. The loop stops when focus wraps back to the first control or is
    // lost, so cycle holds each focus stop once, in order.
    for (int i = 0; i < 40; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        QWidget* now = QApplication::focusWidget();
        if (now == first || now == nullptr) {
            break;
        }
        cycle << now;
    }
    QStringList names;
    for (QWidget* widget : cycle) {
        names << QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    }
    SCOPED_TRACE(names.join(QStringLiteral(" > ")).toStdString());
    // Each control after the last: lower on the panel, or on the same line further right.
    for (qsizetype i = 1; i < cycle.size(); ++i) {
        // Both rectangles are mapped into window coordinates so that widgets under different
        // parents compare.
        const QRect before(cycle.at(i - 1)->mapTo(window, QPoint()), cycle.at(i - 1)->size());
        const QRect after(cycle.at(i)->mapTo(window, QPoint()), cycle.at(i)->size());
        // Centres within 4 pixels count as one line, and then the second control must lie further
        // right. Example: a centre y of 100 followed by 103 needs after.x > before.x, while 100
        // followed by 110 passes on the rise alone.
        const int rise = after.center().y() - before.center().y();
        EXPECT_TRUE(rise > 4 || (std::abs(rise) <= 4 && after.x() > before.x()))
            << names.at(i - 1).toStdString() << " then " << names.at(i).toStdString();
    }
    // These names prove the cycle reached the rows added by the refresh and the footer's Sign Out.
    for (const char* name :
         {"Delete doc_3.pdf", "Cancel the print of doc_2.pdf", "Retry doc_1.pdf", "Sign Out"}) {
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    }
}

} // namespace

namespace {

// The application's side of the gear menu's items.
class MenuDelegate : public PanelControllerDelegate {
public:
    // No status item is given. The two counters record how often the menu's Preferences and Quit
    // items reach the application.
    StatusItemView* statusItemViewForPanelController(PanelController*) override { return nullptr; }
    void openWindow() override { ++preferencesOpened; }
    void clickButton() override { ++quits; }
    int preferencesOpened = 0;
    int quits = 0;
};

} // namespace

// The gear menu is a popup window, which Qt leaves out of what a screen reader finds from the
// application: none of its items could be found or pressed by name. Its two captions were
// buttons that did nothing when pressed.
TEST_F(PanelAccessibility, TheGearMenusItemsAreFoundFromTheApplicationAndPressedByName) {
    signIn();
    addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Slides.pptx"));
    QList<QUrl> opened;
    UrlOpener::setOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    MenuDelegate application;
    PanelController panel(&application);
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isVisible(); }));
    // The "buttonname" outlet is the gear button, which validate turns into the menu.
    auto* gear = qobject_cast<QAbstractButton*>(outlet(panel, "buttonname"));
    // Opens the menu, lets it settle, then walks from the application's root. That root is the
    // starting point a reader uses, and the comment above says the popup was missing from it.
    const auto openMenu = [&]() -> QMap<QPair<QAccessible::Role, QString>, QAccessibleInterface*> {
        panel.validate(gear);
        EXPECT_TRUE(waitFor([] { return MessagePopover::current() != nullptr; }));
        EXPECT_TRUE(settle());
        return controlsUnder(QAccessible::queryAccessibleInterface(qApp));
    };
    // A pair that is not found gives nullptr, the map's default value.
    const auto item = [](const auto& controls, QAccessible::Role role, const char* name) {
        return controls.value({role, QString::fromLatin1(name)});
    };

    auto controls = openMenu();
    QWidget* menu = MessagePopover::current();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name), "Preferences");
    const struct {
        QAccessible::Role role;
        const char* name;
        QString action;
    } expected[] = {
        {QAccessible::Button, "Retry failed jobs", QAccessibleActionInterface::pressAction()},
        {QAccessible::Button, "Change Preferences", QAccessibleActionInterface::pressAction()},
        {QAccessible::Button, "Submit Crash Report", QAccessibleActionInterface::pressAction()},
        {QAccessible::Button, "Help", QAccessibleActionInterface::pressAction()},
        {QAccessible::Button, "Quit", QAccessibleActionInterface::pressAction()},
        {QAccessible::RadioButton, "Open at login On", QAccessibleActionInterface::toggleAction()},
        {QAccessible::RadioButton, "Open at login Off", QAccessibleActionInterface::toggleAction()},
        {QAccessible::RadioButton, "Notification On", QAccessibleActionInterface::toggleAction()},
        {QAccessible::RadioButton, "Notification Off", QAccessibleActionInterface::toggleAction()},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        QAccessibleInterface* node = item(controls, e.role, e.name);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->actionInterface(), nullptr);
        EXPECT_TRUE(node->actionInterface()->actionNames().contains(e.action));
        // "Retry failed jobs" is expected enabled here because a failed job was added to the store
        // above.
        EXPECT_FALSE(node->state().disabled);
        // Its way up leads to the application, as a screen reader walks back.
        QAccessibleInterface* up = node;
        for (int i = 0; i < 10 && up != nullptr && up->object() != qApp; ++i) {
            up = up->parent();
        }
        EXPECT_TRUE(up != nullptr && up->object() == qApp);
    }
    // Every control of the menu has a name and does something when pressed.
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        QObject* object = it.value()->object();
        if (object == nullptr || !menu->isAncestorOf(qobject_cast<QWidget*>(object))) {
            continue;
        }
        EXPECT_FALSE(it.key().second.isEmpty()) << object->objectName().toStdString();
    }
    // The two captions must no longer appear as buttons of their own.
    EXPECT_FALSE(controls.contains({QAccessible::Button, QStringLiteral("Open at login")}));
    EXPECT_FALSE(controls.contains({QAccessible::Button, QStringLiteral("Notification")}));

    // The preference is checked right after the toggle, without waiting, so the write happens
    // within the action.
    item(controls, QAccessible::RadioButton, "Notification Off")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(UserDefaults::string(QStringLiteral("notificationStatus")), "OFF");
    // Help opens exactly one URL through the hook and closes the menu.
    item(controls, QAccessible::Button, "Help")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return opened.size() == 1; }));
    EXPECT_TRUE(waitFor([] { return MessagePopover::current() == nullptr; }));

    // The menu is reopened before each item because every press above closes it.
    controls = openMenu();
    item(controls, QAccessible::Button, "Change Preferences")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return application.preferencesOpened == 1; }));
    EXPECT_TRUE(waitFor([] { return MessagePopover::current() == nullptr; }));

    controls = openMenu();
    item(controls, QAccessible::Button, "Quit")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return application.quits == 1; }));
    EXPECT_TRUE(waitFor([] { return MessagePopover::current() == nullptr; }));
}

// Return on a focused item did nothing: the menu is no dialog. Space pressed it.
TEST_F(PanelAccessibility, ReturnPressesTheFocusedItemOfTheGearMenu) {
    signIn();
    QList<QUrl> opened;
    UrlOpener::setOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    MenuDelegate application;
    PanelController panel(&application);
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isVisible(); }));
    panel.validate(qobject_cast<QAbstractButton*>(outlet(panel, "buttonname")));
    ASSERT_TRUE(waitFor([] { return MessagePopover::current() != nullptr; }));
    auto* help = MessagePopover::current()->findChild<QPushButton*>(QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    help->setFocus(Qt::TabFocusReason);
    // The Return press is sent straight to the focused Help button. The URL count is checked at
    // once, so the press is handled within sendEvent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(help, &press);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(waitFor([] { return MessagePopover::current() == nullptr; }));
}
