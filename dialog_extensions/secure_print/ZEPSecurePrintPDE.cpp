/*
 * Implements the classic secure-print panel, which stores the job type, job name and PIN as three
 * plain print settings. Loading the interface connects the job-type matrix to updateUI and both
 * text fields to a filter. The filter undoes any edit that JobNameValidator or
 * JobPasswordValidator would refuse, using the last accepted texts. willShow sets titles and cell
 * objects, hides the name row when the PPD has the visibility attribute, and then restores the
 * stored values, which ends in updateUI. shouldHide validates the fields, saveValuesAndReturnError
 * checks the copies and writes the settings, and summaryInfo reads them back with the PIN masked.
 */
#include "dialog_extensions/secure_print/ZEPSecurePrintPDE.h"

#include "dialog_extensions/secure_print/JobNameValidator.h"
#include "dialog_extensions/secure_print/JobPasswordValidator.h"
#include "dialog_extensions/secure_print/SecurePrintInterfaces.h"
#include "dialog_extensions/secure_print/SecurePrintKeys.h"
#include "platform/printdialog/PdeTrace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Any address inside this module tells which bundle the panel belongs to.
const char kModuleMarker = 0;

// Checked only for presence in willShow.
const char* kJobNameVisibleAttribute = "ZESecurePrint.JobName.Visible";
// Shown in the summary instead of the PIN, which stays off the screen.
const QString kHiddenPin = QStringLiteral("\u2022\u2022\u2022\u2022");

// Returns empty text both for a value stored empty and for one that is missing or unreadable, so
// callers cannot tell these cases apart.
QString storedValue(const PrintSettings* settings, const char* key) {
    QString value;
    if (!settings ||
        settings->getValue(QString::fromLatin1(key), &value) != PrintSettings::kNoErr) {
        return {};
    }
    return value;
}

// Strips leading and trailing colons only: "::abc:" gives "abc", "a:b" is kept, and "::" gives the
// empty text.
QString trimColons(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(':')) {
        ++first;
    }
    while (last > first && text.at(last - 1) == QLatin1Char(':')) {
        --last;
    }
    return text.mid(first, last - first);
}

} // namespace

std::unique_ptr<ZEPSecurePrintPDE>
ZEPSecurePrintPDE::initWithCallback(PDEPluginCallback* callback) {
    PDE_TRACE("ZEPSecurePrintPDE", "initWithCallback");
    // The bundle is looked up by the address of kModuleMarker; when there is none, no panel is
    // made.
    auto bundle = PluginBundle::forModuleContaining(&kModuleMarker);
    if (!bundle) {
        return nullptr;
    }
    return std::make_unique<ZEPSecurePrintPDE>(callback, std::move(bundle));
}

ZEPSecurePrintPDE::ZEPSecurePrintPDE(PDEPluginCallback* callback,
                                     std::unique_ptr<PluginBundle> bundle)
    : ZEPPDEPanel(callback, std::move(bundle)) {}

void ZEPSecurePrintPDE::interfaceDidLoad() {
    PDE_TRACE("ZEPSecurePrintPDE", "interfaceDidLoad");
    if (auto* matrix = outlet<QWidget>("_jobTypeMatrix")) {
        if (auto* group = matrix->findChild<QButtonGroup*>()) {
            // The matrix is the connection's context, so the handler goes away with the view.
            QObject::connect(group, &QButtonGroup::idClicked, matrix,
                             [this](int) { onClickJobTypeButton(); });
        }
    }
    // Both the name field and the PIN field are filtered while typing.
    for (const char* name : {"_jobNameTextField", "_jobPasswordTextField"}) {
        if (auto* field = outlet<QLineEdit>(name)) {
            QObject::connect(field, &QLineEdit::textEdited, field,
                             [this, field](const QString&) { controlTextDidChange(field); });
        }
    }
}

void ZEPSecurePrintPDE::willShow() {
    PDE_TRACE("ZEPSecurePrintPDE", "willShow");
    ZEPPDEPanel::willShow();
    if (auto* box = outlet<QGroupBox>("_jobTypeBox")) {
        box->setTitle(localized("JOB TYPE BOX TITLE"));
    }
    if (auto* box = outlet<QGroupBox>("_jobPINBox")) {
        box->setTitle(localized("JOB PIN BOX TITLE"));
    }
    const auto* matrix = outlet<QWidget>("_jobTypeMatrix");
    // Tag 1 is the one isNormalSelected and restore treat as NORMAL; the represented objects are
    // the stored type values.
    SecurePrintInterfaces::setCell(matrix, 1, localized("JOB TYPE NORMAL TITLE"),
                                   QString::fromLatin1(kNormal));
    SecurePrintInterfaces::setCell(matrix, 2, localized("JOB TYPE SECURE TITLE"),
                                   QString::fromLatin1(kSecure));
    SecurePrintInterfaces::setCell(matrix, 3, localized("JOB TYPE SPOOL TITLE"),
                                   QString::fromLatin1(kSpool));
    if (auto* label = outlet<QLabel>("_jobNameLabel")) {
        label->setText(localized("JOB NAME TITLE"));
    }
    if (auto* label = outlet<QLabel>("_jobPasswordLabel")) {
        // The field takes a four-digit PIN, and its label says so; the shared password title
        // names the encrypted panel's password. The summary keeps the shared title.
        const QString pin = localized("JOB PIN TITLE");
        label->setText(pin.isEmpty() ? localized("JOB PASSWORD TITLE") : pin);
    }
    if (auto* label = outlet<QLabel>("_descriptionLabel")) {
        label->setText(localized("JOB PASSWORD DESCRIPTION"));
    }
    // The attribute's presence alone hides the name row, whatever its value.
    const bool hideName = ppdAttribute(kJobNameVisibleAttribute).has_value();
    for (const char* name : {"_jobNameLabel", "_jobNameTextField"}) {
        if (auto* widget = outlet<QWidget>(name)) {
            // Hiding the field also makes jobNameShown false, which decides whether the name is
            // validated and saved.
            widget->setHidden(hideName);
        }
    }
    // Each time the panel appears, the fields are refilled from the settings and updateUI runs.
    restoreValuesAndReturnError();
}

bool ZEPSecurePrintPDE::isNormalSelected() const {
    // selectedTag gives 0 when no cell is selected, and that counts as not NORMAL.
    return SecurePrintInterfaces::selectedTag(outlet<QWidget>("_jobTypeMatrix")) == 1;
}

bool ZEPSecurePrintPDE::jobNameShown() const {
    const auto* field = outlet<QLineEdit>("_jobNameTextField");
    // isHidden reflects the field's own hidden flag, which willShow sets from the PPD.
    return field && !field->isHidden();
}

void ZEPSecurePrintPDE::updateUI() {
    PDE_TRACE("ZEPSecurePrintPDE", "updateUI");
    // A disabled label takes the grey text of the palette, an enabled one the normal black.
    const bool secure = !isNormalSelected();
    for (const char* name : {"_jobNameLabel", "_jobPasswordLabel", "_descriptionLabel",
                             "_jobNameTextField", "_jobPasswordTextField"}) {
        if (auto* widget = outlet<QWidget>(name)) {
            widget->setEnabled(secure);
        }
    }
}

void ZEPSecurePrintPDE::onClickJobTypeButton() {
    PDE_TRACE("ZEPSecurePrintPDE", "onClickJobTypeButton");
    updateUI();
}

void ZEPSecurePrintPDE::controlTextDidChange(QLineEdit* field) {
    PDE_TRACE("ZEPSecurePrintPDE", "controlTextDidChange");
    if (!field) {
        return;
    }
    const QString text = field->text();
    // A rejected edit puts back the last accepted text. Example: with "12" accepted in the PIN
    // field, typing "a" restores "12".
    if (field == outlet<QLineEdit>("_jobNameTextField")) {
        if (text.size() <= JobNameValidator::kMaxLength &&
            JobNameValidator::alphanumericSetIsSuperSetOfString(text)) {
            _previousJobName = text;
        } else {
            field->setText(_previousJobName);
        }
    } else if (field == outlet<QLineEdit>("_jobPasswordTextField")) {
        if (text.size() <= JobPasswordValidator::kLength &&
            JobPasswordValidator::digitSetIsSupersetOfString(text)) {
            _previousJobPassword = text;
        } else {
            field->setText(_previousJobPassword);
        }
    }
}

bool ZEPSecurePrintPDE::shouldHide() {
    PDE_TRACE("ZEPSecurePrintPDE", "shouldHide");
    // No view, or a NORMAL job, needs no checks, so the answer is true.
    if (!viewLoaded() || isNormalSelected()) {
        return true;
    }
    const auto* name = outlet<QLineEdit>("_jobNameTextField");
    // The name is validated only while its row is shown; a hidden row leaves the name unchecked.
    if (jobNameShown() && !JobNameValidator::validate(name->text())) {
        runAlert(AlertStyle::Critical, localized("JOB NAME ALERT MESSAGE"), {});
        return false;
    }
    const auto* pin = outlet<QLineEdit>("_jobPasswordTextField");
    // A missing PIN field is validated as the empty text.
    if (!JobPasswordValidator::validate(pin ? pin->text() : QString())) {
        runAlert(AlertStyle::Critical, localized("JOB PASSWORD ALERT MESSAGE"), {});
        return false;
    }
    return true;
}

bool ZEPSecurePrintPDE::saveValuesAndReturnError() {
    PDE_TRACE("ZEPSecurePrintPDE", "saveValuesAndReturnError");
    if (!viewLoaded()) {
        return true;
    }
    PrintSettings* settings = printSettings();
    if (!settings) {
        // With a view but no print settings this returns false, whereas without a view it returns
        // true.
        return false;
    }
    // Any non-NORMAL type requires exactly one copy, and an unreadable copies setting fails this
    // check too.
    if (!isNormalSelected()) {
        int copies = 0;
        if (PMGetCopies(&copies) != PrintSettings::kNoErr || copies != 1) {
            runAlert(AlertStyle::Critical, {}, localized("INVALID COPIES ALERT MESSAGE"));
            return false;
        }
    }
    const auto* name = outlet<QLineEdit>("_jobNameTextField");
    const auto* pin = outlet<QLineEdit>("_jobPasswordTextField");
    const QString type = SecurePrintInterfaces::selectedObject(outlet<QWidget>("_jobTypeMatrix"));
    // A hidden name row stores an empty name, whatever the field holds.
    const QString jobName = jobNameShown() ? name->text() : QString();
    const QString jobPin = pin ? pin->text() : QString();
    // The && chain stops at the first write that fails, so earlier keys may already be written
    // when false comes back.
    return settings->setValue(QString::fromLatin1(kZEJobTypeKey), type) == PrintSettings::kNoErr &&
           settings->setValue(QString::fromLatin1(kZESecurePrintJobName), jobName) ==
               PrintSettings::kNoErr &&
           settings->setValue(QString::fromLatin1(kZESecurePrintJobPassword), jobPin) ==
               PrintSettings::kNoErr;
}

bool ZEPSecurePrintPDE::restoreValuesAndReturnError() {
    PDE_TRACE("ZEPSecurePrintPDE", "restoreValuesAndReturnError");
    if (!viewLoaded()) {
        return true;
    }
    const PrintSettings* settings = printSettings();
    if (!settings) {
        return false;
    }
    const auto* matrix = outlet<QWidget>("_jobTypeMatrix");
    // NORMAL is selected first so that it remains the choice when no type is stored.
    SecurePrintInterfaces::selectCellWithTag(matrix, 1);
    const QString type = storedValue(settings, kZEJobTypeKey);
    if (!type.isEmpty()) {
        SecurePrintInterfaces::selectCellWithObject(matrix, type);
    }
    // The restored texts become the last accepted ones, so a refused keystroke puts them back
    // rather than clearing the field.
    _previousJobName = storedValue(settings, kZESecurePrintJobName);
    _previousJobPassword = storedValue(settings, kZESecurePrintJobPassword);
    // setText does not emit textEdited, so the restored texts are not re-filtered here.
    if (auto* name = outlet<QLineEdit>("_jobNameTextField")) {
        name->setText(_previousJobName);
    }
    if (auto* pin = outlet<QLineEdit>("_jobPasswordTextField")) {
        pin->setText(_previousJobPassword);
    }
    updateUI();
    return true;
}

PanelSummary ZEPSecurePrintPDE::summaryInfo() {
    PDE_TRACE("ZEPSecurePrintPDE", "summaryInfo");
    const PrintSettings* settings = printSettings();
    const QString type = storedValue(settings, kZEJobTypeKey);
    // An empty or unrecognised stored type is summarised as NORMAL.
    const char* typeTitle = "JOB TYPE NORMAL TITLE";
    if (type == QLatin1String(kSecure)) {
        typeTitle = "JOB TYPE SECURE TITLE";
    } else if (type == QLatin1String(kSpool)) {
        typeTitle = "JOB TYPE SPOOL TITLE";
    }
    PanelSummary summary;
    summary.insert(localized("JOB TYPE BOX TITLE"), localized(typeTitle));
    summary.insert(localized("JOB NAME TITLE"),
                   trimColons(storedValue(settings, kZESecurePrintJobName)));
    // The summary tells whether a PIN is set, never the PIN itself.
    const QString pin = trimColons(storedValue(settings, kZESecurePrintJobPassword));
    // Whether a PIN is set is judged after trimming colons, so a value made only of colons shows
    // as unset.
    summary.insert(localized("JOB PASSWORD TITLE"), pin.isEmpty() ? QString() : kHiddenPin);
    return summary;
}

void ZEPSecurePrintPDE::PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) {
    PDE_TRACE("ZEPSecurePrintPDE", "PPDOptionKeyValueDidChange");
    // updateUI runs only when both the key and the choice are non-null; empty texts still count as
    // non-null.
    if (!key.isNull() && !ppdChoice.isNull()) {
        updateUI();
    }
}
