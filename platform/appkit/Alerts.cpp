#include "platform/appkit/Alerts.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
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

// The accessory text goes where the box's own texts are, above the buttons, wrapped to the
// box's width: a sentence such as the time-out's countdown is the alert's point and must read
// whole. An alert that has no message shows no empty headline above it.
QLabel* addAccessory(QMessageBox& box, const QString& text) {
    auto* accessory = new QLabel(&box);
    accessory->setObjectName(QStringLiteral("alertAccessoryText"));
    accessory->setTextFormat(Qt::PlainText);
    accessory->setWordWrap(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    accessory->setFont(font);
    accessory->setMinimumWidth(300);
    accessory->setText(text);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* buttons = box.findChild<QDialogButtonBox*>();
    const int at = grid != nullptr && buttons != nullptr ? grid->indexOf(buttons) : -1;
    const int textAt = grid != nullptr && message != nullptr ? grid->indexOf(message) : -1;
    if (at < 0 || textAt < 0) {
        box.layout()->addWidget(accessory);
        return accessory;
    }
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    int textRow = 0;
    int textColumn = 0;
    int textRowSpan = 0;
    int textColumnSpan = 0;
    grid->getItemPosition(textAt, &textRow, &textColumn, &textRowSpan, &textColumnSpan);
    if (box.text().isEmpty()) {
        message->hide();
        grid->addWidget(accessory, textRow, textColumn, 1, textColumnSpan);
        return accessory;
    }
    grid->removeWidget(buttons);
    grid->addWidget(accessory, row, textColumn, 1, textColumnSpan);
    grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
    return accessory;
}

} // namespace

Alert Alert::acknowledgement(const QString& message, const QString& informative) {
    return Alert{message, informative, {QStringLiteral("OK")}};
}

void AlertHandle::setAccessoryText(const QString& text) {
    QLabel* field = nullptr;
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
    QLabel* accessory = nullptr;
    if (!alert.accessoryText.isEmpty() || handle) {
        accessory = addAccessory(box, handle ? handle->accessoryText() : alert.accessoryText);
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
