#include "platform/printdialog/BatchAlerts.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

BatchAlerts::BatchAlerts() {
    qApp->installEventFilter(this);
}

BatchAlerts::~BatchAlerts() {
    qApp->removeEventFilter(this);
}

bool BatchAlerts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && dialog->isWindow()) {
            QString text = dialog->windowTitle();
            if (const auto* box = qobject_cast<QMessageBox*>(dialog)) {
                text += QStringLiteral(": ") + box->text();
                if (!box->informativeText().isEmpty()) {
                    text += QLatin1Char(' ') + box->informativeText();
                }
            } else {
                for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                    if (!label->text().isEmpty()) {
                        text += QStringLiteral(": ") + label->text();
                    }
                }
            }
            closed_.append(text);
            // Closed once its own event loop runs, which exec() starts right after showing it.
            QTimer::singleShot(0, dialog, [guard = QPointer<QDialog>(dialog)] {
                if (guard) {
                    guard->reject();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
