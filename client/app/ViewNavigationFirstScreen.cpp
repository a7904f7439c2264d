// The first page of the wizard window, chosen once per start from what the settings say about
// this computer and its school, and the page-change animation every later move uses.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/service/StoredPassword.h"
#include "client/session/LoginOutlets.h"
#include "client/session/WebSignOnView.h"
#include "client/shell/LinkedView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QLabel>
#include <QVariantMap>
#include <QWidget>

namespace {

const QString kLoginPage = QStringLiteral("loginScreen");
const QString kComputerTypePage = QStringLiteral("userTypeSelectionScreen");
const QString kPageHost = QStringLiteral("viewTemplate");

// The registration button stands at one of two places 100 points apart; a directory-bound lab
// computer takes the other one.
constexpr int kRegistrationRightOf = 170;
constexpr int kRegistrationLeftOf = 120;
constexpr int kRegistrationStep = 100;

// What the settings say at the start of the operation; later writes do not change the choice.
struct FirstScreenInputs {
    QString labUserType;
    QVariant schoolCode; // invalid when the plist has no such key
    QVariant pcType;
    QString schoolType;
    QString userLabel;
    QString passwordLabel;
    int enableGuestSession = 0;
    QString shibUrl;
    QString screenAD;
    bool signedInUserStored = false;
    QString prefilledUserName;
    QString prefilledPassword;

    bool personalComputer() const { return pcType.toString() == QLatin1String("STUDENT"); }
    bool labComputer() const { return pcType.toString() == QLatin1String("LABUSER"); }
    bool directoryBound() const { return labUserType == QLatin1String("AD"); }
    bool prefilledUser() const { return !prefilledUserName.isEmpty(); }

    static FirstScreenInputs read() {
        const QVariantMap plist = GeneralModel().getPlistValue().value_or(QVariantMap());
        auto text = [&plist](const char* key) {
            return plist.value(QLatin1String(key)).toString();
        };
        FirstScreenInputs in;
        in.labUserType = text("LabUserType");
        in.schoolCode = plist.value(QStringLiteral("schoolCodeSession"));
        in.pcType = plist.value(QStringLiteral("pcTypeSession"));
        in.schoolType = text("schoolTypeSession");
        in.userLabel = text("schoolUserLabelSession");
        in.passwordLabel = text("schoolPwdLabelSession");
        // Stored as a number; an older plist may hold it as text.
        in.enableGuestSession = plist.value(QStringLiteral("enableGuestSession")).toInt();
        in.shibUrl = text("schoolShibUrlSession");
        in.screenAD = UserDefaults::string(QStringLiteral("screenAD"));
        in.signedInUserStored = UserDefaults::contains(QStringLiteral("usernameSession")) ||
                                UserDefaults::contains(QStringLiteral("passwordSession"));
        in.prefilledUserName = UserDefaults::string(QStringLiteral("usernamePrePopulateVal"));
        in.prefilledPassword = UserDefaults::string(QStringLiteral("passwordPrePopulateVal"));
        return in;
    }

    // Never set up: nobody signed in, and the school code and computer type stored as empty
    // texts (a missing key is not an empty one).
    bool freshInstallation() const {
        return !signedInUserStored && schoolCode.isValid() && schoolCode.toString().isEmpty() &&
               pcType.isValid() && pcType.toString().isEmpty();
    }
};

// "my personal computer" with "personal " set larger, in the system font.
QString emphasised(const QString& before, const QString& emphasis, const QString& after) {
    auto span = [](int points, const QString& text) {
        return QStringLiteral("<span style=\"font-size:%1pt\">%2</span>")
            .arg(points)
            .arg(text.toHtmlEscaped());
    };
    return span(14, before) + span(18, emphasis) + span(14, after);
}

void setComputerTypeLabel(LoginOutlets& o, const char* outlet, const QString& html) {
    if (auto* label = o.as<QLabel>(QString::fromLatin1(outlet))) {
        label->setTextFormat(Qt::RichText);
        label->setText(html);
    }
}

// Shows the page of that name in the window's page host, every other page of the host hidden.
// False when the window has no such page.
bool showPageInHost(QWidget* window, const QString& pageName) {
    if (window == nullptr) {
        return false;
    }
    if (auto* wizard = qobject_cast<WizardWindow*>(window)) {
        QWidget* page = wizard->page(pageName);
        if (page != nullptr) {
            wizard->showPage(page);
        }
        return page != nullptr;
    }
    QWidget* host = window->findChild<QWidget*>(kPageHost);
    QWidget* page = window->findChild<QWidget*>(pageName);
    if (host == nullptr || page == nullptr) {
        return false;
    }
    if (page->parentWidget() != host) {
        page->setParent(host);
        page->move(0, 0);
    }
    for (QWidget* other : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        other->setVisible(other == page);
    }
    return true;
}

void storeGuestSetting(int enableGuestSession) {
    UserDefaults::setValue(QStringLiteral("enableGuest"), QString::number(enableGuestSession));
}

} // namespace

void ViewNavigation::initialNormalFlow() {
    ScopedTrace trace("ViewNavigation", "initialNormalFlow");
    const FirstScreenInputs in = FirstScreenInputs::read();
    trace.log(QStringLiteral("pcTypeSession - %1, schoolTypeSession - %2, LabUserType - %3")
                  .arg(in.pcType.toString(), in.schoolType, in.labUserType));

    loginController_ = std::make_unique<LoginController>();
    onLoginWindow([](LoginOutlets& o) {
        setComputerTypeLabel(o, "studentLabels",
                             emphasised(QStringLiteral("my "), QStringLiteral("personal "),
                                        QStringLiteral("computer")));
        setComputerTypeLabel(o, "labLabels",
                             emphasised(QStringLiteral("a "), QStringLiteral("shared or public "),
                                        QStringLiteral("computer")));
    });

    // A directory-bound lab computer signs in with its directory account on its first start
    // after the mark was cleared; later starts take the login layouts below.
    if (in.directoryBound() && in.screenAD != QLatin1String("checkForAD")) {
        trace.log(QStringLiteral("directory sign-in"));
        SessionFlags::shared().adAlertShown = 0;
        UserDefaults::setValue(QStringLiteral("screenAD"), QStringLiteral("checkForAD"));
        UserDefaults::setValue(QStringLiteral("typeAD"), QStringLiteral("AD"));
        displayViewForADLogin();
        showFirstPage(kLoginPage, false);
        loginController_->loginForAD();
        return;
    }

    if (in.freshInstallation()) {
        trace.log(QStringLiteral("computer-type choice"));
        showFirstPage(kComputerTypePage, true);
        preparePageTransition();
        return;
    }

    UserDefaults::setValue(QStringLiteral("userLabel"), in.userLabel);
    UserDefaults::setValue(QStringLiteral("passwordLabel"), in.passwordLabel);
    UserDefaults::synchronize();
    setUserNameAndPasswordLabel();

    if (in.schoolType == QLatin1String("INTERNAL") || in.schoolType == QLatin1String("FEDERATED")) {
        showUserNameAndPasswordField();
        if (in.personalComputer() && in.prefilledUser()) {
            fillUserNameAndPasswordField();
        } else {
            emptyUserNameAndPassword();
        }
        if (in.personalComputer()) {
            buttonAllignmentForStudent();
        } else {
            storeGuestSetting(in.enableGuestSession);
            buttonAllignmentForLab();
        }
        hibeShibLoginView();
        if (in.schoolType == QLatin1String("FEDERATED")) {
            displayFederatedView();
        } else {
            hideFederatedView();
        }
        if (in.labComputer() && !in.directoryBound() && in.enableGuestSession != 0) {
            showGuestPrinting();
        } else {
            hideGuestPrinting();
        }
        hideBackButton();
    } else if (in.schoolType == QLatin1String("SESSION")) {
        // Every start begins the school's sign-on afresh: no earlier sign-on session survives.
        GeneralModel().clearCookies();
        MainThread::run([] { WebSignOnView::removeCachedResponses(); });
        displayShibViews();
        UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"), in.shibUrl);
        if (in.labComputer()) {
            storeGuestSetting(in.enableGuestSession);
            labUserButtonAllignment();
        }
        SessionFlags::shared().webLoginLoaded = 0;
        loadWebUrl();
    } else {
        showUserNameAndPasswordField();
        if (in.personalComputer() && in.prefilledUser()) {
            // "password" is one of the user defaults kept in this process's memory only.
            UserDefaults::setValue(QStringLiteral("password"),
                                   StoredPassword::decryptedText(in.prefilledPassword));
            enterUserName();
        } else {
            emptyUserName();
        }
        hibeShibLoginView();
        if (in.labComputer() && in.enableGuestSession != 0) {
            showGuestPrinting();
        } else {
            hideGuestPrinting();
        }
        hideBackButton();
    }

    if (in.directoryBound()) {
        onLoginWindow([](LoginOutlets& o) {
            const int x = o.x("guestRegistration");
            if (x > kRegistrationRightOf) {
                o.moveX("guestRegistration", -kRegistrationStep);
            } else if (x >= 0 && x < kRegistrationLeftOf) {
                o.moveX("guestRegistration", kRegistrationStep);
            }
        });
    }

    SessionFlags::shared().loginViewRelayout = 1;
    showFirstPage(kLoginPage, false);
    preparePageTransition();
}

void ViewNavigation::showFirstPage(const QString& pageName, bool layerBackedHost) {
    MainThread::run([this, &pageName, layerBackedHost] {
        QWidget* window = wizardWindow();
        if (window == nullptr) {
            return;
        }
        if (layerBackedHost) {
            if (QWidget* host = window->findChild<QWidget*>(kPageHost)) {
                host->setProperty("wantsLayer", true);
            }
        }
        if (!showPageInHost(window, pageName)) {
            // The window keeps the page it has.
            Logger::log(
                QStringLiteral("ViewNavigation:: initialNormalFlow: the window has no page %1")
                    .arg(pageName));
        } else {
            Logger::log(
                QStringLiteral("ViewNavigation:: initialNormalFlow: first page %1").arg(pageName));
        }
    });
}

void ViewNavigation::preparePageTransition() {
    transition.type = QString::fromLatin1(PageTransition::kPush);
    transition.subtype = QString::fromLatin1(PageTransition::kFade);
    transition.duration = 0.5;
    MainThread::run([this] {
        if (QWidget* window = wizardWindow()) {
            transition.attachTo(window->findChild<QWidget*>(kPageHost));
        }
    });
}
