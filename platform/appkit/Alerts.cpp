#include "platform/appkit/Alerts.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <mutex>

namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

Alerts::Answerer& answererSlot() {
    static Alerts::Answerer answerer;
    return answerer;
}

Alerts::Recorder& recorderSlot() {
    static Alerts::Recorder recorder;
    return recorder;
}

Alert normalised(Alert alert) {
    if (alert.buttons.isEmpty()) {
        alert.buttons << QStringLiteral("OK");
    }
    return alert;
}

void noteAsked(const Alert& alert) {
    Logger::log(QStringLiteral("Alerts:: alert: %1").arg(alert.messageText));
    Alerts::Recorder recorder;
    {
        std::lock_guard lock(hooksMutex());
        recorder = recorderSlot();
    }
    if (recorder) {
        recorder(alert);
    }
}

} // namespace

Alert Alert::acknowledgement(const QString& message, const QString& informative) {
    return Alert{message, informative, {QStringLiteral("OK")}};
}

void AlertHandle::setAccessoryText(const QString& text) {
    QLineEdit* field = nullptr;
    {
        std::lock_guard lock(mutex_);
        accessoryText_ = text;
        field = field_;
    }
    if (field != nullptr) {
        field->setText(text);
    }
}

QString AlertHandle::accessoryText() const {
    std::lock_guard lock(mutex_);
    return accessoryText_;
}

void AlertHandle::end() {
    QMessageBox* box = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            return;
        }
        ended_ = true;
        box = box_;
    }
    if (box != nullptr) {
        box->done(Alerts::kNoAnswer);
    }
}

bool AlertHandle::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void Alerts::setAnswerer(Answerer answerer) {
    // Alerts queued while an answerer was in place are answered by it before it goes:
    // left in the queue, the next event served on the main thread (at the latest the exit's)
    // would show them as real modal boxes that nobody closes.
    bool answering = false;
    {
        std::lock_guard lock(hooksMutex());
        answering = static_cast<bool>(answererSlot());
    }
    if (answering && QCoreApplication::instance() != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QCoreApplication::sendPostedEvents();
    }
    std::lock_guard lock(hooksMutex());
    answererSlot() = std::move(answerer);
}

void Alerts::setRecorder(Recorder recorder) {
    std::lock_guard lock(hooksMutex());
    recorderSlot() = std::move(recorder);
}

int Alerts::runModal(const Alert& alert) {
    const Alert shown = normalised(alert);
    noteAsked(shown);
    int answer = kNoAnswer;
    MainThread::run([&] { answer = show(shown); });
    return answer;
}

int Alerts::runModal(const Alert& alert, const std::shared_ptr<AlertHandle>& handle) {
    Alert shown = normalised(alert);
    if (handle) {
        handle->setAccessoryText(shown.accessoryText);
    }
    noteAsked(shown);
    int answer = kNoAnswer;
    MainThread::run([&] { answer = show(shown, handle); });
    return answer;
}

void Alerts::post(const Alert& alert, std::function<void(int)> onAnswer) {
    const Alert shown = normalised(alert);
    noteAsked(shown);
    MainThread::post([shown, onAnswer = std::move(onAnswer)] {
        const int answer = show(shown);
        if (onAnswer) {
            onAnswer(answer);
        }
    });
}

int Alerts::show(const Alert& alert, const std::shared_ptr<AlertHandle>& handle) {
    Answerer answerer;
    {
        std::lock_guard lock(hooksMutex());
        answerer = answererSlot();
    }
    // Open from here until the answer; an end() meanwhile overrides the answer.
    auto opened = [&handle] {
        if (handle) {
            std::lock_guard lock(handle->mutex_);
            handle->open_ = true;
            handle->ended_ = false;
        }
    };
    auto closed = [&handle](int answer) {
        if (!handle) {
            return answer;
        }
        std::lock_guard lock(handle->mutex_);
        handle->open_ = false;
        handle->box_ = nullptr;
        handle->field_ = nullptr;
        return handle->ended_ ? kNoAnswer : answer;
    };
    if (answerer) {
        opened();
        const int answer = answerer(alert);
        return closed(answer);
    }
    // Widgets need a QApplication; a process without one (a tool, a plain core test) cannot
    // ask, and the alert stays a log line.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        Logger::log(QStringLiteral("Alerts:: no application to show the alert"));
        return kNoAnswer;
    }
    QMessageBox box;
    // The product's name, as the program names itself for display; never the file name.
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setIcon(QMessageBox::Warning);
    // Alerts carry names from outside (a school's, a document's): never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.messageText);
    if (!alert.informativeText.isEmpty()) {
        box.setInformativeText(alert.informativeText);
        if (auto* informative =
                box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            informative->setTextFormat(Qt::PlainText);
        }
    }
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // The first button is the default, the others answer like "Cancel" by their index.
        QPushButton* button = box.addButton(alert.buttons.at(i), i == 0 ? QMessageBox::AcceptRole
                                                                        : QMessageBox::RejectRole);
        buttons << button;
        if (i == 0) {
            box.setDefaultButton(button);
        }
    }
    if (buttons.size() > 1) {
        // Escape gives the last answer ("No", "Cancel", "Log Out"), never the default one.
        box.setEscapeButton(buttons.last());
    }
    QLineEdit* accessory = nullptr;
    if (!alert.accessoryText.isEmpty() || handle) {
        accessory = new QLineEdit(&box);
        accessory->setObjectName(QStringLiteral("alertAccessoryText"));
        accessory->setReadOnly(true);
        accessory->setFrame(false);
        accessory->setFocusPolicy(Qt::NoFocus);
        accessory->setStyleSheet(QStringLiteral("background: transparent;"));
        accessory->setFont(QFont(QStringLiteral("Arial"), 14));
        accessory->setMinimumWidth(300);
        accessory->setText(handle ? handle->accessoryText() : alert.accessoryText);
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            grid->addWidget(accessory, grid->rowCount(), 1, 1, grid->columnCount() - 1);
        }
    }
    opened();
    if (handle) {
        std::lock_guard lock(handle->mutex_);
        handle->box_ = &box;
        handle->field_ = accessory;
    }
    box.exec();
    const int index = buttons.indexOf(box.clickedButton());
    return closed(index >= 0 ? index : kNoAnswer);
}
