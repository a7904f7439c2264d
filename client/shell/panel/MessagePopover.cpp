#include "client/shell/panel/MessagePopover.h"

#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelControllerDelegate.h"
#include "client/shell/panel/VELMOPopoverView.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/SessionFlags.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/ApplicationAccessible.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/NamedImage.h"
#include "platform/appkit/ReturnPressesButton.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include <functional>

namespace {

constexpr const char* kClass = "NSPopover(Message)";

QPointer<QWidget>& currentPopup() {
    static QPointer<QWidget> popup;
    return popup;
}

bool present(const QString& key) {
    return UserDefaults::value(key).isValid();
}

// A control placed at a frame given with the origin at the content view's bottom-left corner.
void place(QWidget* control, const QRectF& frame, qreal contentHeight) {
    control->setGeometry(BottomLeftFrames::flip(frame, contentHeight).toRect());
}

QPushButton* borderlessButton(QWidget* parent, const QString& title, const char* name) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setFocusPolicy(Qt::TabFocus);
    // A style sheet takes the style's focus frame away: the focus is marked here.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding-left: 4px; border: 1px solid transparent; }"
        "QPushButton:focus { border: 1px solid #1f7ad6; border-radius: 3px;"
        " background: rgba(31, 122, 214, 30); }"));
    return button;
}

// The words before a switch. Text, not a button: as a button it was read, and reached by Tab,
// as a control that does nothing when pressed.
QLabel* switchCaption(QWidget* parent, const QString& text, const char* name) {
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(QLatin1String(name));
    // Where a borderless button's title stands.
    caption->setContentsMargins(5, 0, 0, 0);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return caption;
}

// A line between the menu's items, as wide as its place. The picture is a line: fitted to the
// place keeping its proportions it would be scaled to nothing, so it is stretched along it. A
// picture, not a button: a screen reader read it as a greyed button without a name.
void placeDivider(QWidget* content, const QRectF& frame, qreal contentHeight) {
    auto* line = new QLabel(content);
    line->setObjectName(QStringLiteral("divider"));
    line->setAlignment(Qt::AlignCenter);
    place(line, frame, contentHeight);
    NamedImage::show(line, QStringLiteral("divider"));
    const QPixmap picture = NamedImage::pixmap(QStringLiteral("divider"));
    if (!picture.isNull()) {
        const qreal scale = picture.devicePixelRatio();
        QPixmap stretched = picture.scaled(QSize(qRound(line->width() * scale), picture.height()),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        stretched.setDevicePixelRatio(scale);
        line->setPixmap(stretched);
    }
}

// Two segments "On" (tag 0) and "Off" (tag 1), one of them selected. Both switches read "On"
// and "Off": a screen reader says which switch each belongs to ("Notification On").
QWidget* segmentedControl(QWidget* parent, const char* name, const QString& subject,
                          const QString& onTip, const QString& offTip, int selectedTag,
                          const std::function<void(int)>& action) {
    auto* control = new QWidget(parent);
    control->setObjectName(QLatin1String(name));
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(control);
    group->setExclusive(true);
    const QString titles[] = {QStringLiteral("On"), QStringLiteral("Off")};
    const QString tips[] = {onTip, offTip};
    for (int tag = 0; tag < 2; ++tag) {
        auto* segment = new QPushButton(titles[tag], control);
        segment->setObjectName(titles[tag]);
        segment->setCheckable(true);
        segment->setToolTip(tips[tag]);
        // One of two: read as a choice, not as a box of its own to tick.
        segment->setAutoExclusive(true);
        segment->setAccessibleName(subject + QLatin1Char(' ') + titles[tag]);
        segment->setAccessibleDescription(tips[tag]);
        segment->setChecked(tag == selectedTag);
        group->addButton(segment, tag);
        layout->addWidget(segment);
    }
    // On the choice made, however it was made: a screen reader's toggle is no click.
    QObject::connect(group, &QButtonGroup::idToggled, control, [action](int tag, bool checked) {
        if (checked) {
            action(tag);
        }
    });
    return control;
}

// Where the popup goes: under the rectangle (MinY) or above it (MaxY), centred on it and kept on
// its screen.
QPoint popupPosition(const QRect& rect, QWidget* view, MessagePopover::Edge edge,
                     const QSize& size) {
    const QRect global =
        view != nullptr ? QRect(view->mapToGlobal(rect.topLeft()), rect.size()) : rect;
    QPoint origin(global.center().x() - size.width() / 2, edge == MessagePopover::Edge::MinY
                                                              ? global.bottom() + 1
                                                              : global.top() - size.height());
    QScreen* screen = QGuiApplication::screenAt(global.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), area.left(),
                               std::max(area.left(), area.right() + 1 - size.width())));
        origin.setY(std::clamp(origin.y(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    return origin;
}

// A window system may give the popup a frame around its place: the whole of it, frame and
// all, stays on the screen.
void keepOnScreen(QWidget* popup) {
    const QScreen* screen = popup->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = popup->frameGeometry();
    QPoint shift;
    if (frame.right() > area.right()) {
        shift.rx() = area.right() - frame.right();
    } else if (frame.left() < area.left()) {
        shift.rx() = area.left() - frame.left();
    }
    if (frame.bottom() > area.bottom()) {
        shift.ry() = area.bottom() - frame.bottom();
    } else if (frame.top() < area.top()) {
        shift.ry() = area.top() - frame.top();
    }
    if (!shift.isNull()) {
        popup->move(popup->pos() + shift);
    }
}

} // namespace

QWidget* MessagePopover::showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                            const QString& string, qreal maxWidth,
                                            const Responders& responders) {
    return showRelativeToRect(rect, view, preferredEdge, string, QColor(Qt::transparent), maxWidth,
                              responders);
}

QWidget* MessagePopover::showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                            const QString& string, const QColor& backgroundColor,
                                            qreal maxWidth, const Responders& responders) {
    const QColor foreground = QApplication::palette().color(QPalette::ButtonText);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return showRelativeToRect(rect, view, preferredEdge, string, backgroundColor, foreground, font,
                              maxWidth, responders);
}

QWidget* MessagePopover::showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                            const QString& string, const QColor& backgroundColor,
                                            const QColor& foregroundColor, const QFont& font,
                                            qreal maxWidth, const Responders& responders) {
    return showRelativeToRect(rect, view, preferredEdge,
                              AttributedString{string, font, foregroundColor}, backgroundColor,
                              maxWidth, responders);
}

QSizeF MessagePopover::contentSize(const AttributedString& attributedString) {
    const QRectF measured =
        QFontMetricsF(attributedString.font)
            .boundingRect(QRectF(0, 0, 200, 0), Qt::TextWordWrap, attributedString.text);
    const qreal w = measured.width();
    const qreal h = measured.height();
    return QSizeF((25.0 / (2.0 + w) + 1.0) * w, h);
}

QWidget* MessagePopover::current() {
    // A closed popup lingers until its deferred deletion; it is no longer the popover shown.
    QWidget* popup = currentPopup().data();
    return popup != nullptr && popup->isVisible() ? popup : nullptr;
}

QWidget* MessagePopover::showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                            const AttributedString& attributedString,
                                            const QColor& backgroundColor, qreal,
                                            const Responders& responders) {
    ScopedTrace trace(kClass, "showRelativeToRect");
    const QSizeF size = contentSize(attributedString);
    const qreal W = size.width();
    const qreal H = size.height();

    // The desktop gives a popup no frame of its own: without one it melts into the panel.
    // Qt leaves popup windows out of what a screen reader finds; this one is put in.
    ApplicationAccessible::install();
    auto* popup = new QFrame(view != nullptr ? view->window() : nullptr, Qt::Popup);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setObjectName(QStringLiteral("messagePopover"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    ReturnPressesButton::install(popup);
    auto* content = new VELMOPopoverView(backgroundColor, popup);
    content->setObjectName(QStringLiteral("VELMOPopoverView"));
    content->setFont(attributedString.font);
    QPalette palette = content->palette();
    palette.setColor(QPalette::ButtonText, attributedString.foreground);
    palette.setColor(QPalette::WindowText, attributedString.foreground);
    content->setPalette(palette);

    PanelController* panel = responders.panel;
    PanelControllerDelegate* application = responders.application;
    // Every item that leads somewhere else closes the popup first, as a click outside would.
    const auto closing = [popup](std::function<void()> action) {
        return [popup, action = std::move(action)] {
            popup->close();
            action();
        };
    };

    SessionFlags& flags = SessionFlags::shared();
    QSize popupSize;
    if (flags.signinPopoverRequested.isYes()) {
        flags.signinPopoverRequested.setNo();
        popup->setAccessibleName(QStringLiteral("Sign out"));
        const qreal contentHeight = H + 30;
        content->resize(QSizeF(W + 30, contentHeight).toSize());
        popupSize = QSizeF(W, H + 30).toSize();
        auto* question = new QLabel(QStringLiteral("Are you sure you want to sign out?"), content);
        question->setObjectName(QStringLiteral("signOutQuestion"));
        question->setAccessibleName(question->text());
        place(question, QRectF(6, 25, 220, 20), contentHeight);
        auto* yes = new QPushButton(QStringLiteral("Yes"), content);
        yes->setObjectName(QStringLiteral("Yes"));
        place(yes, QRectF(50, 0, 50, 25), contentHeight);
        auto* no = new QPushButton(QStringLiteral("No"), content);
        no->setObjectName(QStringLiteral("No"));
        place(no, QRectF(100, 0, 50, 25), contentHeight);
        QObject::connect(yes, &QPushButton::clicked, popup, closing([application] {
                             if (application != nullptr) {
                                 application->doSignOut();
                             }
                         }));
        QObject::connect(no, &QPushButton::clicked, popup, closing([application] {
                             if (application != nullptr) {
                                 application->togglePanel();
                             }
                         }));
        // The question is wider than a short sizing text: the popup grows to show it whole.
        popupSize = popupSize.expandedTo(QSize(232, static_cast<int>(contentHeight)));
        content->resize(content->size().expandedTo(popupSize));
    } else {
        popup->setAccessibleName(QStringLiteral("Preferences"));
        const qreal contentHeight = H + 210;
        content->resize(QSizeF(W + 90, contentHeight).toSize());
        popupSize = QSizeF(W + 60, H + 210).toSize();
        const bool signedIn = present(QStringLiteral("usernameSession")) ||
                              present(QStringLiteral("passwordSession"));

        // An action, not a state: greyed, "Syncing" read as if the client were syncing.
        auto* syncing = borderlessButton(content, QStringLiteral("Retry failed jobs"), "Syncing");
        syncing->setFocusPolicy(Qt::StrongFocus);
        place(syncing, QRectF(20, 195, W, H), contentHeight);
        // Enabled once the store (asked on the window's store thread) names a failed job.
        syncing->setEnabled(false);
        if (signedIn) {
            const QString storeFile = DatabaseController().storeFile();
            WindowStoreReads::read<bool>(
                syncing,
                [storeFile] {
                    return !DatabaseController(storeFile).getFailedTrackingDetailsId().empty();
                },
                [syncing](bool failedJobs) { syncing->setEnabled(failedJobs); });
        }
        QObject::connect(syncing, &QPushButton::clicked, popup, closing([panel, syncing] {
                             if (panel != nullptr) {
                                 panel->synching(syncing);
                             }
                         }));
        placeDivider(content, QRectF(0, 180, W + 60, H), contentHeight);

        auto* loginLabel =
            switchCaption(content, QStringLiteral("Open at login"), "OpenAtLoginLabel");
        place(loginLabel, QRectF(5, 165, W - 45, H), contentHeight);
        QWidget* loginSwitch = segmentedControl(
            content, "OpenAtLogin", QStringLiteral("Open at login"),
            QStringLiteral("On open at login option"), QStringLiteral("Off open at login option"),
            UserDefaults::string(QStringLiteral("loginStatus")) == QLatin1String("ON") ? 0 : 1,
            [panel](int tag) {
                if (panel != nullptr) {
                    panel->LoginControlClicked(tag);
                }
            });
        loginSwitch->setAccessibleName(QStringLiteral("Open At Login option"));
        loginSwitch->setAccessibleDescription(
            QStringLiteral("This option is used to open the app when user login to the system"));
        // Inside the menu's frame: a switch to its very edge loses its right border to the frame.
        place(loginSwitch, QRectF(110, 162, W - 60, H), contentHeight);
        placeDivider(content, QRectF(0, 150, W + 60, H), contentHeight);

        auto* notificationLabel =
            switchCaption(content, QStringLiteral("Notification"), "NotificationLabel");
        place(notificationLabel, QRectF(5, 135, W - 43, H), contentHeight);
        QWidget* notificationSwitch = segmentedControl(
            content, "NotificationSwitch", QStringLiteral("Notification"),
            QStringLiteral("On notification option"), QStringLiteral("Off notification option"),
            UserDefaults::string(QStringLiteral("notificationStatus")) == QLatin1String("OFF") ? 1
                                                                                               : 0,
            [panel](int tag) {
                if (panel != nullptr) {
                    panel->segControlClicked(tag);
                }
            });
        notificationSwitch->setAccessibleName(QStringLiteral("Notification"));
        notificationSwitch->setAccessibleDescription(
            QStringLiteral("This option is used to enable the notification"));
        place(notificationSwitch, QRectF(110, 132, W - 60, H), contentHeight);
        placeDivider(content, QRectF(0, 120, W + 60, H), contentHeight);

        const QString pcType =
            GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString();
        Logger::log(QStringLiteral("User type - %1").arg(pcType));
        // A menu line: a borderless button that runs its action and closes the popover.
        const auto menuItem = [&](const QString& text, const char* name, const QString& description,
                                  qreal y, std::function<void()> action) {
            auto* button = borderlessButton(content, text, name);
            button->setAccessibleName(text);
            button->setAccessibleDescription(description);
            place(button, QRectF(10, y, W + 30, H), contentHeight);
            QObject::connect(button, &QPushButton::clicked, popup, closing(std::move(action)));
            return button;
        };
        auto* preferences = menuItem(
            QStringLiteral("Change Preferences"), "ChangePreferences",
            QStringLiteral("This button will navigate to user selection page"), 105, [application] {
                if (application != nullptr) {
                    application->openWindow();
                }
            });
        preferences->setEnabled(
            GeneralModel().plistValue(QStringLiteral("LabUserType")).toString() !=
                QLatin1String("AD") &&
            signedIn && pcType != QLatin1String("LABUSER"));
        placeDivider(content, QRectF(0, 90, W + 60, H), contentHeight);
        menuItem(QStringLiteral("Submit Crash Report"), "SubmitCrashReport",
                 QStringLiteral("This button is used to submit the crash report"), 75, [panel] {
                     if (panel != nullptr) {
                         panel->submitCrash();
                     }
                 });
        placeDivider(content, QRectF(0, 60, W + 60, H), contentHeight);
        menuItem(QStringLiteral("Help"), "Help",
                 QStringLiteral("This button is used to help the user"), 45, [panel] {
                     if (panel != nullptr) {
                         panel->callQuor();
                     }
                 });
        placeDivider(content, QRectF(0, 30, W + 60, H), contentHeight);
        menuItem(QStringLiteral("Quit"), "Quit",
                 QStringLiteral("This button is used to quit the app"), 10, [application] {
                     if (application != nullptr) {
                         application->clickButton();
                     }
                 });
    }

    popup->resize(popupSize);
    popup->move(popupPosition(rect, view, preferredEdge, popupSize));
    if (QWidget* old = currentPopup().data()) {
        old->close();
    }
    currentPopup() = popup;
    popup->show();
    keepOnScreen(popup);
    return popup;
}
