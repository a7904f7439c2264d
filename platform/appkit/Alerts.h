#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QLabel;
class QMessageBox;

// One modal alert: the message in bold, an optional informative text below it, and the
// buttons from right to left as the desktop orders them. The answer is the index of the
// button pressed (0 = the first, the default one). An alert without buttons gets a single
// "OK".
struct Alert {
    QString messageText;
    QString informativeText;
    QStringList buttons;
    // A text under the message and above the buttons, wrapped to the box (left empty: none),
    // which the asker may change while the alert is open (AlertHandle). With no message, it
    // stands in the message's place.
    QString accessoryText;

    // The message with a single acknowledgement button.
    static Alert acknowledgement(const QString& message, const QString& informative = {});
};

// What the asker of an open alert may do with it from the main thread: change its accessory
// text and take it off the screen. An alert that was ended answers Alerts::kNoAnswer.
class AlertHandle {
public:
    void setAccessoryText(const QString& text);
    QString accessoryText() const;
    // Takes the alert off the screen if it is open; its runModal() then returns kNoAnswer.
    void end();
    bool isOpen() const;

private:
    friend class Alerts;
    mutable std::mutex mutex_;
    QString accessoryText_;
    bool open_ = false;
    bool ended_ = false;
    QMessageBox* box_ = nullptr;
    QLabel* field_ = nullptr;
};

// The modal alerts of the client, shown with QMessageBox on the main thread. An alert asked
// for on another thread is handed to the main thread: runModal() blocks until it is answered,
// post() queues it and returns at once. Every alert is logged and passed to the recorder when
// it is asked for, so tests see queued alerts without running the main loop.
class Alerts {
public:
    // Answer given when nothing can show the alert (no application object).
    static constexpr int kNoAnswer = -1;

    using Answerer = std::function<int(const Alert&)>;
    using Recorder = std::function<void(const Alert&)>;

    // Shows the alert and returns the index of the button pressed.
    static int runModal(const Alert& alert);
    // The same, with a handle through which the asker changes or ends the open alert (a
    // scripted answerer runs while the alert counts as open; an alert ended meanwhile answers
    // kNoAnswer whatever the answerer said).
    static int runModal(const Alert& alert, const std::shared_ptr<AlertHandle>& handle);
    // Queues the alert on the main thread without waiting; the answer, when given, reaches
    // `onAnswer` on the main thread.
    static void post(const Alert& alert, std::function<void(int)> onAnswer = {});

    // Replaces QMessageBox: the answerer is called on the main thread in its place and its
    // answer is returned. An empty function puts QMessageBox back. Tests script answers here.
    // Called on the main thread while an answerer is in place, it first serves the alerts still
    // queued there, so that answerer answers them.
    static void setAnswerer(Answerer answerer);
    // Called on the asking thread with every alert asked for; an empty function removes it.
    static void setRecorder(Recorder recorder);

private:
    static int show(const Alert& alert, const std::shared_ptr<AlertHandle>& handle = {});
};
