/*
 * Pairs each owned option with a handle looked up once in the host's PPD, or none for options
 * looked up by name each time. Choices come in from the PPD's default choices (setDefaults), its
 * marked choices (restoreValuesAndReturnError) and host notifications. They go out to the controls
 * through updateUI and showOption. A user action on a connected control reaches requestNewChoice,
 * which keeps the choice only when the host accepts it. Controls are found by object name inside
 * the view given to setView, so every step that touches the interface does nothing until that view
 * is set.
 */
#include "dialog_extensions/common/PPDBackedPanel.h"

#include "dialog_extensions/common/PpdText.h"
#include "platform/printdialog/PdeTrace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace {

// Check boxes exchange exactly these texts as their choice; showOption checks a box only for
// kTrue.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
// Check-box titles this long or longer are wrapped.
constexpr int kWrapLength = 38;

} // namespace

PPDBackedPanel::PPDBackedPanel(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle,
                               const std::vector<PPDOwnedOption>& options)
    : host_(host), bundle_(std::move(bundle)) {
    PDE_TRACE("PPDBackedPanel", "initWithCallback");
    // A null bundle is replaced by a default-constructed one, so panelName and optionLabelText can
    // dereference bundle_ without a check.
    if (!bundle_) {
        bundle_ = std::make_unique<PluginBundle>();
    }
    // Without a host there is no PPD, so every handle stays null and showOption hides every
    // option's control.
    ppd_ = host_ ? host_->ppdFile() : nullptr;
    for (const PPDOwnedOption& owned : options) {
        // The choice starts unset; it is filled by setDefaults, which the subclass calls after
        // this constructor.
        Option option{owned, nullptr, std::nullopt};
        if (ppd_ && !owned.lookedUpEachTime) {
            option.handle = ppdFindOption(ppd_, owned.keyword);
        }
        options_.push_back(option);
    }
}

PPDBackedPanel::~PPDBackedPanel() {
    // The view is the panel's even when a window has taken it in as a child.
    delete pdeView_.data();
}

QString PPDBackedPanel::panelName() {
    PDE_TRACE("PPDBackedPanel", "panelName");
    if (!thePDEName_) {
        thePDEName_ = bundle_->localizedString(panelTitleKey(), panelTitleDefault());
    }
    return *thePDEName_;
}

QStringList PPDBackedPanel::supportedPPDOptionKeys() {
    QStringList keys;
    for (const Option& option : options_) {
        keys.append(QString::fromLatin1(option.owned.keyword));
    }
    return keys;
}

// Linear search on the Latin-1 keyword; with duplicate keywords the first index wins, and -1 means
// the panel does not own the keyword.
int PPDBackedPanel::indexOf(const QString& keyword) const {
    for (int i = 0; i < optionCount(); ++i) {
        if (keyword == QLatin1String(options_[i].owned.keyword)) {
            return i;
        }
    }
    return -1;
}

ppd_option_t* PPDBackedPanel::optionHandle(int index) const {
    const Option& option = options_[index];
    // Such an option never stores a handle, so the search runs on every call and reflects the PPD
    // as it is now.
    if (option.owned.lookedUpEachTime) {
        return ppd_ ? ppdFindOption(ppd_, option.owned.keyword) : nullptr;
    }
    return option.handle;
}

void PPDBackedPanel::setNewChoice(int index, const QString& choice) {
    // An option with hasChoice false keeps no choice, so the call is ignored for it.
    if (options_[index].owned.hasChoice) {
        options_[index].choice = choice;
    }
}

void PPDBackedPanel::setDefaults() {
    PDE_TRACE("PPDBackedPanel", "setDefaults");
    for (int i = 0; i < optionCount(); ++i) {
        // Only the stored handle is used, so options looked up each time (whose handle is null)
        // keep their current choice here.
        const ppd_option_t* handle = options_[i].handle;
        if (handle && options_[i].owned.hasChoice) {
            options_[i].choice = QString::fromUtf8(handle->defchoice);
        }
    }
}

bool PPDBackedPanel::restoreValuesAndReturnError() {
    PDE_TRACE("PPDBackedPanel", "restoreValuesAndReturnError");
    // Defaults go first, so an option that has no marked choice still ends up with its PPD
    // default.
    setDefaults();
    if (ppd_) {
        for (int i = 0; i < optionCount(); ++i) {
            if (!options_[i].owned.hasChoice) {
                continue;
            }
            if (const ppd_choice_t* marked = ppdFindMarkedChoice(ppd_, options_[i].owned.keyword)) {
                options_[i].choice = QString::fromUtf8(marked->choice);
            }
        }
    }
    updateUI();
    return true;
}

void PPDBackedPanel::PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) {
    PDE_TRACE("PPDBackedPanel", "PPDOptionKeyValueDidChange");
    if (key.isNull() || ppdChoice.isNull()) {
        return;
    }
    for (int i = 0; i < optionCount(); ++i) {
        // Every option with a matching keyword takes the choice. Controls are not refreshed here;
        // the next updateUI shows the change.
        if (options_[i].owned.hasChoice && key == QLatin1String(options_[i].owned.keyword)) {
            options_[i].choice = ppdChoice;
        }
    }
}

PanelSummary PPDBackedPanel::summaryInfo() {
    PDE_TRACE("PPDBackedPanel", "summaryInfo");
    PanelSummary summary;
    if (!ppd_) {
        return summary;
    }
    // Options whose option text or choice text is not valid UTF-8 are left out of the summary.
    for (const QString& key : supportedPPDOptionKeys()) {
        // Keywords came from Latin-1, so converting them back gives the same bytes to look up.
        const ppd_choice_t* marked = ppdFindMarkedChoice(ppd_, key.toLatin1().constData());
        if (!marked || !marked->option) {
            continue;
        }
        const auto optionText = PpdText::decode(marked->option->text);
        const auto choiceText = PpdText::decode(marked->text);
        if (optionText && choiceText) {
            summary.insert(*optionText, *choiceText);
        }
    }
    return summary;
}

void PPDBackedPanel::setView(QWidget* view) {
    // Held in a QPointer, so if the view is destroyed elsewhere pdeView_ becomes null and outlet()
    // and updateUI() do nothing.
    pdeView_ = view;
}

void PPDBackedPanel::connectOwnedControls() {
    for (int i = 0; i < optionCount(); ++i) {
        const PPDOwnedOption& owned = options_[i].owned;
        // Options that keep no choice, or that have no control, are not connected.
        if (!owned.hasChoice || !owned.controlName) {
            continue;
        }
        const QString name = QString::fromLatin1(owned.controlName);
        if (owned.kind == PPDOwnedOption::Kind::PopUp) {
            if (auto* popUp = outlet<QComboBox>(name)) {
                // The control is the connection's context object, so the connection ends when the
                // control is destroyed.
                QObject::connect(popUp, &QComboBox::activated, popUp,
                                 [this, i](int) { requestNewChoice(i); });
            }
        } else if (owned.kind == PPDOwnedOption::Kind::CheckBox) {
            if (auto* box = outlet<QCheckBox>(name)) {
                QObject::connect(box, &QCheckBox::clicked, box,
                                 [this, i](bool) { requestNewChoice(i); });
            }
        }
    }
}

bool PPDBackedPanel::requestNewChoice(int index) {
    PDE_TRACE("PPDBackedPanel", "requestNewChoice");
    const PPDOwnedOption& owned = options_[index].owned;
    const QString name = QString::fromLatin1(owned.controlName ? owned.controlName : "");
    QString wanted;
    bool haveChoice = false;
    if (owned.kind == PPDOwnedOption::Kind::PopUp) {
        if (auto* popUp = outlet<QComboBox>(name); popUp && popUp->currentIndex() >= 0) {
            // The item data holds the choice keyword placed there by PopUpButtonCommon, not the
            // visible title.
            wanted = popUp->itemData(popUp->currentIndex()).toString();
            haveChoice = true;
        }
    } else if (owned.kind == PPDOwnedOption::Kind::CheckBox) {
        if (auto* box = outlet<QCheckBox>(name)) {
            // A partially checked box counts as True.
            wanted = box->checkState() != Qt::Unchecked ? kTrue : kFalse;
            haveChoice = true;
        }
    }
    bool accepted = false;
    // Without a host nothing is accepted and the kept choice is unchanged.
    if (haveChoice && host_) {
        accepted = host_->willChangePPDOptionKeyValue(QString::fromLatin1(owned.keyword), wanted);
        if (accepted) {
            setNewChoice(index, wanted);
        }
    }
    // The refresh runs even after a refusal, so a refused control returns to the kept choice.
    updateUI();
    return accepted;
}

void PPDBackedPanel::setOptionHidden(int index, bool hidden) {
    const PPDOwnedOption& owned = options_[index].owned;
    if (owned.controlName) {
        if (auto* control = outlet<QWidget>(QString::fromLatin1(owned.controlName))) {
            control->setHidden(hidden);
        }
    }
    if (owned.labelName) {
        if (auto* label = outlet<QWidget>(QString::fromLatin1(owned.labelName))) {
            label->setHidden(hidden);
        }
    }
}

void PPDBackedPanel::showOption(int index) {
    if (!pdeView_) {
        return;
    }
    const Option& option = options_[index];
    // An option missing from the PPD has its control and label field hidden; showOption itself
    // never shows them again.
    if (!optionHandle(index)) {
        setOptionHidden(index, true);
        return;
    }
    // The frame leaves the control of an option without a kept choice, or without a control, as it
    // is.
    if (!option.owned.hasChoice || !option.owned.controlName) {
        return;
    }
    const QString name = QString::fromLatin1(option.owned.controlName);
    const QString current = option.choice.value_or(QString());
    if (option.owned.kind == PPDOwnedOption::Kind::PopUp) {
        if (auto* popUp = outlet<QComboBox>(name)) {
            // An unset choice gives index -1, which shows no item. A choice missing from the menu
            // also gives -1, through findData.
            popUp->setCurrentIndex(option.choice ? popUp->findData(current) : -1);
        }
    } else if (option.owned.kind == PPDOwnedOption::Kind::CheckBox) {
        if (auto* box = outlet<QCheckBox>(name)) {
            // An unset choice and "False" both leave the box unchecked.
            box->setChecked(current == kTrue);
        }
    }
}

void PPDBackedPanel::updateUI() {
    PDE_TRACE("PPDBackedPanel", "updateUI");
    if (!pdeView_) {
        return;
    }
    for (int i = 0; i < optionCount(); ++i) {
        showOption(i);
    }
}

std::optional<QString> PPDBackedPanel::optionLabelText(const QString& outletName,
                                                       const ppd_option_t* option) const {
    // The blank is passed as the default, so getting it back means the bundle has no text for this
    // outlet. A translation that is itself a single blank is treated the same way.
    const QString blank = QStringLiteral(" ");
    std::optional<QString> text = bundle_->localizedString(outletName, blank);
    if (*text == blank) {
        // A PPD text that is not valid UTF-8 yields no value, so the control keeps the text it
        // has.
        text = option ? PpdText::decode(option->text) : std::nullopt;
    }
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

void PPDBackedPanel::applyOptionLabel(int index) {
    PDE_TRACE("PPDBackedPanel", "applyOptionLabel");
    const PPDOwnedOption& owned = options_[index].owned;
    const ppd_option_t* handle = optionHandle(index);
    if (owned.kind == PPDOwnedOption::Kind::PopUp && owned.labelName) {
        const QString name = QString::fromLatin1(owned.labelName);
        if (auto* label = outlet<QLabel>(name)) {
            if (const auto text = optionLabelText(name, handle)) {
                // Only pop-up labels get the trailing colon; check-box titles do not.
                label->setText(*text + QLatin1Char(':'));
            }
        }
    } else if (owned.kind == PPDOwnedOption::Kind::CheckBox && owned.controlName) {
        const QString name = QString::fromLatin1(owned.controlName);
        if (auto* box = outlet<QCheckBox>(name)) {
            if (const auto text = optionLabelText(name, handle)) {
                box->setText(wrapCheckBoxTitle(*text));
            }
        }
    }
}

QString PPDBackedPanel::wrapCheckBoxTitle(const QString& title) {
    // A 37-character title is returned unchanged.
    if (title.size() < kWrapLength) {
        return title;
    }
    // Example: "Print the page again with the adjusted values" (45 characters) gives 8 words, so
    // words[4] is "with". The break goes before "with", leaving the first line ending in a blank.
    const QStringList words = title.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    const QString middle = words[words.size() / 2] + QLatin1Char(' ');
    // lastIndexOf takes the last occurrence of the word followed by a blank, which is a later copy
    // when the middle word repeats.
    const qsizetype at = title.lastIndexOf(middle);
    // A title of one or two long words has no blank after its middle word: it stays as it is.
    if (at < 0) {
        return title;
    }
    return title.left(at) + QLatin1Char('\n') + title.mid(at);
}
