// The refresh of the panel's ready-to-print list and account line from the service's REST
// interface: a chain of one-shot observations, each answered step registering the next.

#include "client/service/PanelAnswers.h"
#include "client/service/SharedUtil.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/ClientState.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace {

constexpr const char* kClass = "PanelController";

QString accessToken(const QVariantMap& userInfo) {
    return SharedUtil::objectOf(userInfo).object().value(QStringLiteral("access_token")).toString();
}

} // namespace

QString PanelController::balanceText(double balance) {
    // Not the desktop's number format: the line reads the same in any language.
    return QStringLiteral("$") + QString::number(balance, 'f', 2);
}

void PanelController::observeOnce(const QString& name,
                                  void (PanelController::*handler)(const QString&,
                                                                   const QVariantMap&)) {
    // Answers arrive on the REST client's network thread and are queued to the panel's (main)
    // thread without waiting: a main thread that waits on the network thread meanwhile must not
    // lock both. An answer still queued when its observation has ended (answered, or taken
    // over by a newer refresh) finds its token gone and is dropped, so each observation answers
    // once.
    QPointer<PanelController> self(this);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> live = token;
    Observation observation;
    observation.token = std::move(token);
    observation.observer = NotificationObserver(
        name, [self, handler, live](const QString& posted, const QVariantMap& info) {
            MainThread::post([self, handler, live, posted, info] {
                if (self != nullptr && !live.expired()) {
                    ((*self).*handler)(posted, info);
                }
            });
        });
    refreshObservers_[name] = std::move(observation);
}

void PanelController::stopObserving(const QString& name) {
    refreshObservers_.erase(name);
}

void PanelController::updateReadyforPrintFiles() {
    ScopedTrace trace(kClass, "updateReadyforPrintFiles");
    MainThread::run([this] {
        // Registered once per name: a refresh started before the last one was answered takes
        // over its observations instead of answering twice.
        observeOnce(QStringLiteral("list_user"), &PanelController::userListNotification);
        observeOnce(QStringLiteral("auth_user"), &PanelController::receiveNotify);
        observeOnce(QStringLiteral("auth_failed"), &PanelController::receiveNotify);
        showProcessBar();
    });
    SharedUtil::instance().authUser(UserDefaults::string(QStringLiteral("usernameSession")),
                                    UserDefaults::string(QStringLiteral("passwordSession")));
}

void PanelController::receiveNotify(const QString& name, const QVariantMap& userInfo) {
    ScopedTrace trace(kClass, "receiveNotify");
    const QJsonDocument object = SharedUtil::objectOf(userInfo);
    if (name == QLatin1String("retrive_files") && !object.isNull()) {
        SessionFlags::shared().clearReadyForPrint.setNo();
        setReadyForPrintFiles(PanelAnswers::readyFiles(object));
        stopObserving(QStringLiteral("retrive_files"));
        stopObserving(QStringLiteral("retrive_files_failed"));
        if (processBar_ != nullptr) {
            processBar_->hide();
        }
    } else if (name == QLatin1String("auth_user") && !object.isNull()) {
        showProcessBar();
        stopObserving(QStringLiteral("auth_user"));
        stopObserving(QStringLiteral("auth_failed"));
        stopObserving(QStringLiteral("wait_progress"));
        // Listened for before it is asked: an answer may come at once.
        observeOnce(QStringLiteral("retrive_files"), &PanelController::receiveNotify);
        // A list that could not be fetched ends the spinner; the last list stays.
        observeOnce(QStringLiteral("retrive_files_failed"), &PanelController::receiveNotify);
        SharedUtil::instance().retrieveFiles(accessToken(userInfo));
    } else if (name == QLatin1String("auth_failed") ||
               name == QLatin1String("retrive_files_failed")) {
        if (processBar_ != nullptr) {
            processBar_->hide();
        }
        stopObserving(QStringLiteral("auth_user"));
        stopObserving(QStringLiteral("auth_failed"));
        stopObserving(QStringLiteral("retrive_files"));
        stopObserving(QStringLiteral("retrive_files_failed"));
    }
}

void PanelController::userListNotification(const QString&, const QVariantMap& userInfo) {
    ScopedTrace trace(kClass, "userListNotification");
    stopObserving(QStringLiteral("list_user"));
    observeOnce(QStringLiteral("acc_balance"), &PanelController::balanceShow);
    SharedUtil::instance().getUserDetails(accessToken(userInfo));
}

void PanelController::balanceShow(const QString& name, const QVariantMap& userInfo) {
    ScopedTrace trace(kClass, "balanceShow");
    const QJsonDocument object = SharedUtil::objectOf(userInfo);
    if (name != QLatin1String("acc_balance") || object.isNull()) {
        return;
    }
    stopObserving(QStringLiteral("acc_balance"));
    const PanelAnswers::Balance balance = PanelAnswers::balanceOf(object);
    window();
    accountLabel_->setVisible(balance.shown);
    accLabelSeperateLine_->setVisible(balance.shown);
    if (balance.shown) {
        accountLabel_->setText(balanceText(balance.amount));
    }
}
