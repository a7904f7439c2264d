#pragma once

#include <QObject>
#include <QString>

// The application controller. The one made at start-up drives the windows; "spare" instances
// made by plain construction carry no interface objects, and their operations change only
// process-wide state, settings, the store, the log, notifications and requests.
class ViewNavigation : public QObject {
    Q_OBJECT
public:
    explicit ViewNavigation(QObject* parent = nullptr);
    ~ViewNavigation() override;

    // Trims the client's log to the lines of its last four days (see ViewNavigationLogs.cpp).
    void clearLogFiles();
};
