/*
 * Provides what the secure-print panels share: the host callback, the plugin bundle for localized
 * texts and the version, a one-time interface load, and helpers for print settings, PPD
 * attributes, the copies count and modal alerts. A subclass gets interfaceDidLoad once, right
 * after the view is first created, and reaches its controls by object name through outlet. The
 * base answers for options, restore, hide, save and summary are neutral: no keys, true, and an
 * empty summary.
 */
#include "dialog_extensions/secure_print/ZEPPDEPanel.h"

#include "dialog_extensions/secure_print/SecurePrintInterfaces.h"
#include "platform/printdialog/PdeTrace.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace {
const QString kCopiesKey = QStringLiteral("copies");
} // namespace

ZEPPDEPanel::ZEPPDEPanel(PDEPluginCallback* callback, std::unique_ptr<PluginBundle> bundle)
    : _callback(callback), _bundle(std::move(bundle)) {
    PDE_TRACE("ZEPPDEPanel", "initWithCallback");
    // A null bundle is replaced by an empty one, so panelKind and localized can always dereference
    // _bundle.
    if (!_bundle) {
        _bundle = std::make_unique<PluginBundle>();
    }
}

ZEPPDEPanel::~ZEPPDEPanel() {
    // The view is the panel's even when a window has taken it in as a child.
    delete _panelView.data();
}

QString ZEPPDEPanel::panelName() {
    PDE_TRACE("ZEPPDEPanel", "panelName");
    return localized("JOB TYPE SECURE TITLE");
}

QString ZEPPDEPanel::panelKind() {
    PDE_TRACE("ZEPPDEPanel", "panelKind");
    return _bundle->identifier();
}

QStringList ZEPPDEPanel::supportedPPDOptionKeys() {
    PDE_TRACE("ZEPPDEPanel", "supportedPPDOptionKeys");
    return {};
}

bool ZEPPDEPanel::restoreValuesAndReturnError() {
    PDE_TRACE("ZEPPDEPanel", "restoreValuesAndReturnError");
    return true;
}

QWidget* ZEPPDEPanel::panelView() {
    PDE_TRACE("ZEPPDEPanel", "panelView");
    return loadInterface(_bundle->infoValue(QStringLiteral("NSMainNibFile")));
}

QWidget* ZEPPDEPanel::loadInterface(const QString& name) {
    PDE_TRACE("ZEPPDEPanel", "loadInterface");
    if (!_panelView) {
        _panelView = SecurePrintInterfaces::load(name);
        // After a failed load _panelView stays null, so the next call tries again.
        if (!_panelView) {
            return nullptr;
        }
        // The version label is found before interfaceDidLoad so that willShow can fill it.
        _pdeVersionLabel = _panelView->findChild<QLabel*>(QStringLiteral("_pdeVersionLabel"));
        interfaceDidLoad();
    }
    return _panelView;
}

void ZEPPDEPanel::willShow() {
    PDE_TRACE("ZEPPDEPanel", "willShow");
    if (_pdeVersionLabel) {
        _pdeVersionLabel->setText(QStringLiteral("Version ") + _bundle->shortVersion());
    }
}

void ZEPPDEPanel::PPDOptionKeyValueDidChange(const QString&, const QString&) {
    PDE_TRACE("ZEPPDEPanel", "PPDOptionKeyValueDidChange");
}

bool ZEPPDEPanel::shouldHide() {
    PDE_TRACE("ZEPPDEPanel", "shouldHide");
    return true;
}

bool ZEPPDEPanel::saveValuesAndReturnError() {
    PDE_TRACE("ZEPPDEPanel", "saveValuesAndReturnError");
    return true;
}

PanelSummary ZEPPDEPanel::summaryInfo() {
    PDE_TRACE("ZEPPDEPanel", "summaryInfo");
    return {};
}

PrintSettings* ZEPPDEPanel::printSettings() const {
    return _callback ? _callback->printSettings() : nullptr;
}

QString ZEPPDEPanel::localized(const char* key) const {
    return _bundle->localizedString(QString::fromLatin1(key), QString());
}

std::optional<QString> ZEPPDEPanel::ppdAttribute(const char* name) const {
    ppd_file_t* ppd = _callback ? _callback->ppdFile() : nullptr;
    if (!ppd) {
        return std::nullopt;
    }
    const ppd_attr_t* attr = ppdFindAttr(ppd, name, nullptr);
    if (!attr) {
        return std::nullopt;
    }
    // An attribute without a value still counts as present, with empty text.
    return QString::fromUtf8(attr->value ? attr->value : "");
}

int ZEPPDEPanel::PMGetCopies(int* copies) const {
    PDE_TRACE("ZEPPDEPanel", "PMGetCopies");
    PrintSettings* settings = printSettings();
    if (!settings || !copies) {
        return PrintSettings::kParamErr;
    }
    QString text;
    const int status = settings->getValue(kCopiesKey, &text);
    // A missing "copies" key means one copy.
    if (status == PrintSettings::kPMKeyNotFound) {
        *copies = 1;
        return PrintSettings::kNoErr;
    }
    if (status != PrintSettings::kNoErr) {
        return status;
    }
    bool ok = false;
    // Surrounding spaces are allowed: " 2 " gives 2. "0", "-1" and "two" give kParamErr and leave
    // *copies unchanged.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1) {
        return PrintSettings::kParamErr;
    }
    *copies = value;
    return PrintSettings::kNoErr;
}

void ZEPPDEPanel::runAlert(AlertStyle style, const QString& message,
                           const QString& informativeText) const {
    PDE_TRACE("ZEPPDEPanel", "runAlert");
    QMessageBox alert(style == AlertStyle::Critical ? QMessageBox::Critical : QMessageBox::Warning,
                      localized("JOB TYPE SECURE TITLE"), message, QMessageBox::Ok,
                      _panelView ? _panelView->window() : nullptr);
    alert.setObjectName(QStringLiteral("secureprintAlert"));
    alert.setInformativeText(informativeText);
    alert.exec();
}
