/*
 * Builds the utility's window in code: a bold heading, a grid with one indicator and one caption
 * per checked file, a wrapping installation-type label, a row of three buttons and a right-aligned
 * version label. Each widget that other code needs gets an object name equal to its outlet or
 * button name, and indicator, label and button find it by that name with findChild. Those names
 * are therefore the only link between this window and the code that fills it, so renaming one here
 * breaks its lookup.
 */
#include "support_utility/UtilityWindow.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// outlet becomes the indicator's object name; text is the caption shown beside it.
struct Row {
    const char* outlet;
    const char* text;
};

// The rows in the order the window shows them.
constexpr Row kRows[] = {
    {"applicationIndicatorImageView", "Application"},
    {"plistFileIndicatorImageView", "Preference file"},
    {"binFileIndicatorImageView", "Settings copy (Quor.bin)"},
    {"quorLogIndicatorImageView", "Log file (Quor.log)"},
    {"databaseIndicatorImageView", "Job store (FileTracking.sqlite)"},
    {"installLogIndicatorImageView", "Installer log"},
};

} // namespace

UtilityWindow::UtilityWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("window"));
    setWindowTitle(QStringLiteral("Quor Utility"));
    setMinimumWidth(460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Installed parts of Quor"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // 1.15 times the label's default size.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setContentsMargins(4, 0, 0, 0);
    int line = 0;
    for (const Row& row : kRows) {
        auto* indicator = new QLabel(this);
        indicator->setObjectName(QString::fromLatin1(row.outlet));
        indicator->setFixedSize(20, 20);
        grid->addWidget(indicator, line, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(row.text), this), line, 1);
        ++line;
    }
    // Column 1 takes all spare width, so the indicators stay a fixed narrow column at the left.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* installationType = new QLabel(this);
    // Word wrap lets a long installation description break inside the 460-pixel minimum width
    // instead of widening the window.
    installationType->setObjectName(QStringLiteral("installationTypeLabel"));
    installationType->setWordWrap(true);
    layout->addWidget(installationType);
    layout->addSpacing(4);

    // The removal stands apart on the left, away from the everyday actions.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Added left to right in this order.
    const std::pair<const char*, const char*> actions[] = {
        {"removeAppButton", "Remove App"},
        {"refreshButton", "Refresh"},
        {"collectLogsButton", "Send Logs"},
    };
    for (const auto& [name, text] : actions) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(button);
        // The stretch after the first button pushes Refresh and Send Logs to the right edge.
        if (button->objectName() == QLatin1String("removeAppButton")) {
            buttons->addStretch(1);
        }
    }
    layout->addLayout(buttons);

    auto* version = new QLabel(this);
    version->setObjectName(QStringLiteral("version_Label"));
    version->setAlignment(Qt::AlignRight);
    // palette(mid) takes the current palette's mid colour, so the version reads dimmer than other
    // text.
    version->setStyleSheet(QStringLiteral("color: palette(mid);"));
    layout->addWidget(version);
}

// Every widget here is created with this window as parent, and findChild searches recursively, so
// grid rows are found too; answers null when no QLabel has that name.
QLabel* UtilityWindow::indicator(const char* outletName) const {
    return findChild<QLabel*>(QString::fromLatin1(outletName));
}

// The same lookup as indicator; the two names only mark what the caller expects.
QLabel* UtilityWindow::label(const char* outletName) const {
    return findChild<QLabel*>(QString::fromLatin1(outletName));
}

// Null when no push button has that name.
QPushButton* UtilityWindow::button(const char* objectName) const {
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}
