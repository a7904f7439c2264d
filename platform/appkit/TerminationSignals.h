#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// A request to end the program from outside (SIGTERM from the session's logout or a service
// manager, SIGHUP, SIGINT) becomes a call on the main thread, so the program quits through its
// own quit path instead of dying where it stands. Only the first signal is handed on; a
// second one while quitting ends the process as the signal's default would.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; `onRequest` runs on the thread that made the object.
    explicit TerminationSignals(std::function<void()> onRequest, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    std::function<void()> onRequest_;
    QSocketNotifier* notifier_ = nullptr;
};
