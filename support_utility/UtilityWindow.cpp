#include "support_utility/UtilityWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int line = 0;
    for (const Row& row : kRows) {
        auto* indicator = new QLabel(this);
        indicator->setObjectName(QString::fromLatin1(row.outlet));
        indicator->setFixedSize(20, 20);
        indicator->setScaledContents(true);
        grid->addWidget(indicator, line, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(row.text), this), line, 1);
        ++line;
    }
    layout->addLayout(grid);

    auto* installationType = new QLabel(this);
    installationType->setObjectName(QStringLiteral("installationTypeLabel"));
    layout->addWidget(installationType);

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, const char*> actions[] = {
        {"refreshButton", "Refresh"},
        {"collectLogsButton", "Send Logs"},
        {"removeAppButton", "Remove App"},
    };
    for (const auto& [name, text] : actions) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    auto* version = new QLabel(this);
    version->setObjectName(QStringLiteral("version_Label"));
    version->setAlignment(Qt::AlignRight);
    layout->addWidget(version);
}

QLabel* UtilityWindow::indicator(const char* outletName) const {
    return findChild<QLabel*>(QString::fromLatin1(outletName));
}

QLabel* UtilityWindow::label(const char* outletName) const {
    return findChild<QLabel*>(QString::fromLatin1(outletName));
}

QPushButton* UtilityWindow::button(const char* objectName) const {
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}
