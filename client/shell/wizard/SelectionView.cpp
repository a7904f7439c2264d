/*
 * Builds the computer-type page, and on Next records the checked radio button as "STUDENT" or
 * "LABUSER" in both the process-wide UserSelectionModel and BundleConfig. It then either posts the
 * move to the school list or, when offline, shows an alert and stays. The network test goes
 * through a replaceable check held in a function-local static; connected() falls back to
 * SoapClient when none is set. paintEvent hands this page's focus flag and the radio matrix to
 * pageDrawn.
 */
#include "client/shell/wizard/SelectionView.h"

#include "client/shell/PageParts.h"
#include "client/shell/wizard/UserSelectionModel.h"
#include "client/state/BundleConfig.h"
#include "client/state/SetupChoices.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/SoapClient.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A function-local static, so the guard exists from the first call on, whichever of connected() or
// setNetworkCheck() runs first.
Guarded<std::function<bool()>>& networkCheck() {
    static Guarded<std::function<bool()>> check;
    return check;
}

bool connected() {
    // An empty std::function converts to false, so both an unset check and one reset with an empty
    // function fall through to SoapClient.
    if (const auto check = networkCheck().get()) {
        return check();
    }
    return SoapClient::isNetworkAvailable();
}

// Returns the label it was given, so it can wrap a PageParts::text call in one expression.
QLabel* bold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

SelectionView::SelectionView(QWidget* parent)
    : LinkedView(QStringLiteral("userTypeSelectionScreen"), parent) {
    ScopedTrace trace("SelectionView", "awakeFromNib");
    // Replaces the process-wide model each time this page is built, so a type chosen on an earlier
    // build is not carried over.
    UserSelectionModel::renew();

    PageParts::background(this, "userSelectionBgImage", QStringLiteral("setup_background"));
    PageParts::title(this, "userSelectionPreferenceLabel", {40, 352, 520, 36},
                     QStringLiteral("User preferences"));
    PageParts::text(this, nullptr, {40, 318, 520, 24},
                    QStringLiteral("Which kind of computer is Quor being set up on?"),
                    Qt::AlignCenter);
    PageParts::picture(this, "personalComputerImage", {95, 165, 170, 135},
                       QStringLiteral("personal_computer"));
    PageParts::picture(this, "publicComputerImage", {335, 165, 170, 135},
                       QStringLiteral("public_computer"));

    auto* matrix = new QWidget(this);
    matrix->setObjectName(QStringLiteral("userSelectionMatrix"));
    BottomLeftFrames::setFrame(matrix, {95, 100, 290, 50});
    auto* group = new QButtonGroup(matrix);
    // The ids 0 and 1 are not read back; afterUserSelection asks the student button directly
    // whether it is checked.
    group->setExclusive(true);
    auto* personal = new QRadioButton(matrix);
    personal->setObjectName(QStringLiteral("student"));
    auto* lab = new QRadioButton(matrix);
    lab->setObjectName(QStringLiteral("labUser"));
    group->addButton(personal, 0);
    group->addButton(lab, 1);
    // The two cells stand under their pictures, 240 points apart.
    personal->setGeometry(0, 14, 22, 22);
    lab->setGeometry(240, 14, 22, 22);
    // With the personal button checked from the start, pressing Next without touching the choice
    // stores "STUDENT".
    personal->setChecked(true);
    // Focus given to the matrix goes to the personal button; paintEvent passes the matrix to
    // pageDrawn as the page's focus target.
    matrix->setFocusProxy(personal);

    PageParts::text(this, "personalComputerThisLabel", {122, 126, 150, 18},
                    QStringLiteral("This is"));
    bold(PageParts::text(this, "userStudentLabel", {122, 102, 160, 22},
                         QStringLiteral("my personal computer")));
    PageParts::text(this, "publicComputerThisLabel", {362, 126, 150, 18},
                    QStringLiteral("This is"));
    bold(PageParts::text(this, "userLabLabel", {362, 102, 200, 22},
                         QStringLiteral("a shared or public computer")));

    auto* next = PageParts::button(this, "userSelectionNextButton", PageParts::kNextButton,
                                   QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { chooseSelection(); });

    // Screen readers: the pictures and captions carry no role; the choices and Next speak.
    for (const char* decorative : {"personalComputerThisLabel", "publicComputerThisLabel",
                                   "userStudentLabel", "userLabLabel"}) {
        // Each name matches an object name set on a label above; the radio buttons and Next are
        // left out so that they keep their spoken names.
        PageParts::decorative(findChild<QWidget*>(QLatin1String(decorative)));
    }
    // A screen reader says the role after the name: "radio button" in the name was said twice.
    PageParts::describe(personal, QStringLiteral("Personal computer"),
                        QStringLiteral("This is my personal computer"));
    PageParts::describe(lab, QStringLiteral("Shared or public computer"),
                        QStringLiteral("This is a shared or public computer"));
    personal->setProperty("accessibilityElement", true);
    lab->setProperty("accessibilityElement", true);
    PageParts::describe(next, QString(),
                        QStringLiteral("This button will navigate to school selection page"));
    PageParts::describe(findChild<QWidget*>(QStringLiteral("userSelectionPreferenceLabel")),
                        QStringLiteral("User preferences"), QString());
}

QRadioButton* SelectionView::student() const {
    return findChild<QRadioButton*>(QStringLiteral("student"));
}

QRadioButton* SelectionView::labUser() const {
    return findChild<QRadioButton*>(QStringLiteral("labUser"));
}

QWidget* SelectionView::userSelectionMatrix() const {
    return findChild<QWidget*>(QStringLiteral("userSelectionMatrix"));
}

QAbstractButton* SelectionView::userSelectionNextButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("userSelectionNextButton"));
}

void SelectionView::chooseSelection() {
    ScopedTrace trace("SelectionView", "chooseSelection");
    afterUserSelection();
}

void SelectionView::afterUserSelection() {
    ScopedTrace trace("SelectionView", "afterUserSelection");
    // Any state other than the student button being checked gives "LABUSER".
    const QString type =
        student()->isChecked() ? QStringLiteral("STUDENT") : QStringLiteral("LABUSER");
    std::shared_ptr<UserSelectionModel> model = UserSelectionModel::shared();
    // shared() is null when no model has been set; making one here keeps setUserType from being
    // called through a null pointer.
    if (model == nullptr) {
        model = UserSelectionModel::renew();
    }
    model->setUserType(type);
    // The school list writes it to the plist once a school is chosen.
    BundleConfig::shared().PCType.set(type);
    // Clears the focus flag before leaving the page; paintEvent passes this same flag to
    // pageDrawn.
    if (connected()) {
        SetupChoices::shared().userSelectionFocusSet = 0;
        NotificationCenter::defaultCenter().post(QStringLiteral("userToSchoolSelection"));
        return;
    }
    // Offline, the type is already stored in the model and BundleConfig, but the page does not
    // move; the modal alert blocks until it is acknowledged.
    NotificationCenter::defaultCenter().post(QStringLiteral("updateIcons"));
    Logger::log(QStringLiteral("No internet connection"));
    Alerts::runModal(Alert::acknowledgement(
        QStringLiteral("Please connect to the Internet to get school list")));
}

QString SelectionView::getUserType() {
    const std::shared_ptr<UserSelectionModel> model = UserSelectionModel::shared();
    // Without a model the answer is a null QString, not merely an empty one.
    return model == nullptr ? QString() : model->getUserType();
}

void SelectionView::setNetworkCheck(std::function<bool()> check) {
    // Storing an empty function restores the SoapClient check, because connected() tests the
    // stored function for emptiness.
    networkCheck().set(std::move(check));
}

void SelectionView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // The matrix is handed over as the widget to focus; its focus proxy passes the focus on to the
    // personal button.
    pageDrawn(event, QStringLiteral("FirstIntroScreen"),
              &SetupChoices::shared().userSelectionFocusSet, userSelectionMatrix());
}
