/*
 * Implements the encrypted secure-print panel on top of ZEPPDEPanel. Loading the interface
 * connects the job-type matrix and the automatic-name check box to updateUI, and the name field to
 * a filter that undoes overlong edits using _previousJobName. willShow fills titles and the cells'
 * represented objects, then calls updateUI. On save, the job-name check, the password check and
 * the single-copy rule run in turn, and any failure shows an alert and stops the save. After that,
 * currentSettings builds the dictionary with the password replaced by its MD5 digest,
 * encodeSettings flattens it into one text, and that text is stored under kZESecurePrintKey.
 */
#include "dialog_extensions/secure_print/ZEPEncryptedSecurePrintPDE.h"

#include "dialog_extensions/secure_print/SecurePrintInterfaces.h"
#include "dialog_extensions/secure_print/SecurePrintKeys.h"
#include "dialog_extensions/secure_print/StringHash.h"
#include "platform/printdialog/PdeTrace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QByteArray>
#include <QByteArrayView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Any address inside this module tells which bundle the panel belongs to.
const char kModuleMarker = 0;

// Only the presence of this PPD attribute is checked in save, never its value.
const char* kCopiesAttribute = "ZESecurePrint.Copies";
// The option keyword is spelled as the PPDs store it.
const char* kPasswordCheckOption = "ZEPrivatePassworCheck";

// Tags of the matrix cells; selectedTag gives 0 when no cell is selected.
constexpr int kNormalTag = 1;
constexpr int kSharedTag = 2;
constexpr int kPrivateTag = 3;

// The first characters of the text, never splitting a character outside the basic plane.
QString leftWhole(const QString& text, int length) {
    // Text no longer than the limit comes back whole.
    if (text.size() <= length) {
        return text;
    }
    // If the last kept UTF-16 unit is a high surrogate, keeping it would cut off its low half, so
    // one unit less is kept. Example: with length 63 and a pair starting at index 62, the result
    // has 62 units.
    if (length > 0 && text.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return text.left(length);
}

} // namespace

std::unique_ptr<ZEPEncryptedSecurePrintPDE>
ZEPEncryptedSecurePrintPDE::initWithCallback(PDEPluginCallback* callback) {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "initWithCallback");
    // The bundle is found from the address of kModuleMarker; when there is none, no panel is made
    // and the caller gets null.
    auto bundle = PluginBundle::forModuleContaining(&kModuleMarker);
    if (!bundle) {
        return nullptr;
    }
    return std::make_unique<ZEPEncryptedSecurePrintPDE>(callback, std::move(bundle));
}

ZEPEncryptedSecurePrintPDE::ZEPEncryptedSecurePrintPDE(PDEPluginCallback* callback,
                                                       std::unique_ptr<PluginBundle> bundle)
    : ZEPPDEPanel(callback, std::move(bundle)) {}

QWidget* ZEPEncryptedSecurePrintPDE::panelView() {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "panelView");
    // Names the encrypted interface directly instead of reading the name from the bundle as the
    // base class does.
    return loadInterface(QString::fromLatin1(SecurePrintInterfaces::kEncryptedInterface));
}

void ZEPEncryptedSecurePrintPDE::interfaceDidLoad() {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "interfaceDidLoad");
    // Each connection uses the widget as its context, so it ends when the panel's destructor
    // deletes the view. A missing outlet or button group leaves that control unwired.
    if (auto* matrix = outlet<QWidget>("_jobTypeMatrix")) {
        if (auto* group = matrix->findChild<QButtonGroup*>()) {
            QObject::connect(group, &QButtonGroup::idClicked, matrix,
                             [this](int) { onClickJobTypeMatrix(); });
        }
    }
    if (auto* button = outlet<QCheckBox>("_jobNameButton")) {
        QObject::connect(button, &QCheckBox::clicked, button,
                         [this](bool) { onClickJobNameButton(); });
    }
    // Only the name field is filtered while typing; the password is taken as typed.
    if (auto* field = outlet<QLineEdit>("_jobNameTextField")) {
        // textEdited fires only for user edits, not for setText, so the revert in
        // controlTextDidChange does not call this handler again.
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [this, field](const QString&) { controlTextDidChange(field); });
    }
}

void ZEPEncryptedSecurePrintPDE::willShow() {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "willShow");
    // The base call fills the version label first.
    ZEPPDEPanel::willShow();
    if (auto* box = outlet<QGroupBox>("_jobTypeBox")) {
        box->setTitle(localized("JOB TYPE BOX TITLE"));
    }
    if (auto* box = outlet<QGroupBox>("_jobTypeOptionBox")) {
        box->setTitle(localized("JOB TYPE OPTION BOX TITLE"));
    }
    const auto* matrix = outlet<QWidget>("_jobTypeMatrix");
    // The represented objects set here are what selectedObject later returns and what
    // currentSettings stores as the job type.
    SecurePrintInterfaces::setCell(matrix, kNormalTag, localized("JOB TYPE NORMAL TITLE"),
                                   QString::fromLatin1(kNormal));
    SecurePrintInterfaces::setCell(matrix, kSharedTag, localized("JOB TYPE SHARED TITLE"),
                                   QString::fromLatin1(kShared));
    SecurePrintInterfaces::setCell(matrix, kPrivateTag, localized("JOB TYPE PRIVATE TITLE"),
                                   QString::fromLatin1(kPrivate));
    if (auto* label = outlet<QLabel>("_jobNameLabel")) {
        label->setText(localized("JOB NAME TITLE"));
    }
    if (auto* button = outlet<QCheckBox>("_jobNameButton")) {
        button->setText(localized("JOB NAME AUTOMATICALLY GENERATE TITLE"));
    }
    if (auto* label = outlet<QLabel>("_passwordLabel")) {
        label->setText(localized("JOB PASSWORD TITLE"));
    }
    // Called last so the enabled states match the selection and check box as they stand when the
    // panel appears.
    updateUI();
}

int ZEPEncryptedSecurePrintPDE::selectedTag() const {
    return SecurePrintInterfaces::selectedTag(outlet<QWidget>("_jobTypeMatrix"));
}

void ZEPEncryptedSecurePrintPDE::updateUI() {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "updateUI");
    // Before the interface is loaded there are no controls to update.
    if (!viewLoaded()) {
        return;
    }
    const int tag = selectedTag();
    auto* automatic = outlet<QCheckBox>("_jobNameButton");
    // Any tag other than NORMAL, including 0 when nothing is selected, enables the automatic-name
    // check box.
    const bool automaticEnabled = tag != kNormalTag;
    // The name field also needs the check box to be present and unchecked. The password is enabled
    // only for PRIVATE.
    const bool nameEnabled = automaticEnabled && automatic && !automatic->isChecked();
    const bool passwordEnabled = tag == kPrivateTag;
    if (automatic) {
        automatic->setEnabled(automaticEnabled);
    }
    // A label follows its field: normal text when the field is enabled, the disabled-control
    // colour of the palette otherwise.
    for (const char* name : {"_jobNameTextField", "_jobNameLabel"}) {
        if (auto* widget = outlet<QWidget>(name)) {
            widget->setEnabled(nameEnabled);
        }
    }
    for (const char* name : {"_passwordTextField", "_passwordLabel"}) {
        if (auto* widget = outlet<QWidget>(name)) {
            widget->setEnabled(passwordEnabled);
        }
    }
}

void ZEPEncryptedSecurePrintPDE::onClickJobTypeMatrix() {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "onClickJobTypeMatrix");
    updateUI();
}

void ZEPEncryptedSecurePrintPDE::onClickJobNameButton() {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "onClickJobNameButton");
    updateUI();
}

void ZEPEncryptedSecurePrintPDE::controlTextDidChange(QLineEdit* field) {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "controlTextDidChange");
    // Any field other than the name field is left as typed.
    if (!field || field != outlet<QLineEdit>("_jobNameTextField")) {
        return;
    }
    const QString text = field->text();
    // An edit over either limit is replaced by the last accepted name, which is empty until a name
    // has been accepted.
    if (text.size() <= kMaxJobNameLength && text.toUtf8().size() <= kMaxJobNameBytes) {
        _previousJobName = text;
    } else {
        field->setText(_previousJobName);
    }
}

bool ZEPEncryptedSecurePrintPDE::shouldShowJobNameAlert() const {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "shouldShowJobNameAlert");
    const auto* field = outlet<QLineEdit>("_jobNameTextField");
    const auto* automatic = outlet<QCheckBox>("_jobNameButton");
    // A name is required only for a non-NORMAL type with the automatic box present and unchecked,
    // and the alert comes only when the name field is then empty.
    return viewLoaded() && selectedTag() != kNormalTag && field && field->text().isEmpty() &&
           automatic && !automatic->isChecked();
}

bool ZEPEncryptedSecurePrintPDE::shouldShowPasswordAlert() const {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "shouldShowPasswordAlert");
    if (!viewLoaded() || selectedTag() != kPrivateTag) {
        return false;
    }
    const auto* field = outlet<QLineEdit>("_passwordTextField");
    const QString password = field ? field->text() : QString();
    // A password of 4 to 12 characters always passes, whatever the PPD says.
    if (password.size() >= 4 && password.size() <= 12) {
        return false;
    }
    // With no PPD or no marked choice, the password must be 4 to 12 characters long. Example: with
    // the option marked False, an empty password passes and "abc" raises the alert; with any other
    // choice both raise it.
    ppd_file_t* ppd = callback() ? callback()->ppdFile() : nullptr;
    const ppd_choice_t* marked = ppd ? ppdFindMarkedChoice(ppd, kPasswordCheckOption) : nullptr;
    if (marked && QString::fromUtf8(marked->choice) == QLatin1String("False")) {
        // The printer takes a private job without a password, but not a short or long one.
        return !password.isEmpty();
    }
    return true;
}

std::optional<QVariantMap> ZEPEncryptedSecurePrintPDE::currentSettings() const {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "currentSettings");
    if (!viewLoaded()) {
        return std::nullopt;
    }
    const auto* automatic = outlet<QCheckBox>("_jobNameButton");
    const auto* nameField = outlet<QLineEdit>("_jobNameTextField");
    const auto* passwordField = outlet<QLineEdit>("_passwordTextField");
    QString name;
    // The name stays empty when the automatic box is checked or there is no name field.
    if (!(automatic && automatic->isChecked()) && nameField) {
        name = nameField->text();
        // An overlong name is cut, not refused. A UTF-16 unit takes at most 3 UTF-8 bytes, so 63
        // units are at most 189 bytes and the cut text is within both limits.
        if (name.size() > kMaxJobNameLength || name.toUtf8().size() > kMaxJobNameBytes) {
            name = leftWhole(name, kMaxJobNameLength);
        }
    }
    // An empty password gives an empty digest, so the Password entry is then empty text.
    const auto digest = StringHash::md5(passwordField ? passwordField->text() : QString());
    // A refused digest makes the whole result empty, so save stops without writing anything.
    if (!digest) {
        return std::nullopt;
    }
    QVariantMap settings;
    // The job type is the selected cell's represented object, such as "SHARED", or empty text when
    // nothing is selected.
    settings.insert(QString::fromLatin1(kZEJobTypeKey),
                    SecurePrintInterfaces::selectedObject(outlet<QWidget>("_jobTypeMatrix")));
    settings.insert(QString::fromLatin1(kZESecurePrintJobName), name);
    settings.insert(QString::fromLatin1(kZESecurePrintJobPassword), *digest);
    return settings;
}

QString ZEPEncryptedSecurePrintPDE::encodeSettings(const QVariantMap& settings) {
    // A value starting with '{' would be read by the print system as an IPP collection, and
    // commas or quotes would split or unquote it; this form has none of them unescaped.
    const QByteArray prefix = QByteArray(kZESecurePrintKey) + '.';
    QByteArray text;
    // Keys go out in this fixed order joined by '&'. A key missing from the map still appears,
    // with an empty value.
    for (const char* key : {kZEJobTypeKey, kZESecurePrintJobName, kZESecurePrintJobPassword}) {
        if (!text.isEmpty()) {
            text += '&';
        }
        // Example: type SHARED and name "a&b" start the text as
        // "Type=SHARED&Name=a%26b&Password=".
        text += QByteArray(key).mid(prefix.size()) + '=';
        for (const char byte : settings.value(QString::fromLatin1(key)).toString().toUtf8()) {
            const auto code = static_cast<unsigned char>(byte);
            // Control bytes, DEL and the listed punctuation become %XX in upper-case hex: '&'
            // gives "%26" and a newline gives "%0A". Bytes of 0x80 and above, from multi-byte
            // UTF-8, pass through unchanged.
            if (code < 0x20 || code == 0x7f || QByteArrayView("%&=,'\"\\").contains(byte)) {
                text += '%' + QByteArray::number(code, 16).rightJustified(2, '0').toUpper();
            } else {
                text += byte;
            }
        }
    }
    return QString::fromUtf8(text);
}

bool ZEPEncryptedSecurePrintPDE::saveValuesAndReturnError() {
    PDE_TRACE("ZEPEncryptedSecurePrintPDE", "saveValuesAndReturnError");
    PrintSettings* settings = printSettings();
    if (!viewLoaded() || !settings) {
        // With no view or no print settings there is nothing to store, and the result is true, as
        // for a successful save.
        return true;
    }
    // The first failing check shows its alert and returns false, so the later checks and the write
    // do not run.
    if (shouldShowJobNameAlert()) {
        runAlert(AlertStyle::Warning, localized("JOB NAME ALERT MESSAGE"), {});
        return false;
    }
    if (shouldShowPasswordAlert()) {
        runAlert(AlertStyle::Warning, localized("ENCRYPTED JOB PASSWORD ALERT MESSAGE"), {});
        return false;
    }
    const int tag = selectedTag();
    const bool copiesAttribute = ppdAttribute(kCopiesAttribute).has_value();
    // When the PPD has the copies attribute, only SHARED is limited to one copy; without it, both
    // SHARED and PRIVATE are. The alert text differs to match.
    const bool singleCopyOnly =
        copiesAttribute ? tag == kSharedTag : (tag == kSharedTag || tag == kPrivateTag);
    if (singleCopyOnly) {
        int copies = 0;
        // A copies setting that cannot be read counts the same as more than one copy; a missing
        // setting counts as one.
        if (PMGetCopies(&copies) != PrintSettings::kNoErr || copies != 1) {
            runAlert(AlertStyle::Critical, {},
                     localized(copiesAttribute ? "INVALID COPIES ALERT MESSAGE3"
                                               : "INVALID COPIES ALERT MESSAGE2"));
            return false;
        }
    }
    const auto current = currentSettings();
    if (!current) {
        // The view was checked as loaded above, so only a refused MD5 digest reaches here.
        qWarning("ZEPEncryptedSecurePrintPDE:: saveValuesAndReturnError: no password digest");
        return false;
    }
    // The result is true only when the print settings accept the encoded text.
    return settings->setValue(QString::fromLatin1(kZESecurePrintKey), encodeSettings(*current)) ==
           PrintSettings::kNoErr;
}
