/*
 * Loads the secure-print plug-in module once and tests its panel variants through a fake host,
 * with each PPD deciding which panel class is offered. withAlerts runs a call while a 5 ms timer
 * closes each modal message box it raises and records its icon and texts, so leave and save tests
 * can check both the panel's answer and what the person was told. Classic panels write type, name
 * and PIN under three separate print-settings keys. Encrypted panels write one '&'-joined
 * name=value dictionary under a single key, which Panel::dictionary splits and percent-decodes
 * back into full key names. Tests set copies, PPD marks and settings on the host before saving to
 * exercise the single-copy and password rules.
 */
#include "dialog_extensions/FakePdeHost.h"
#include "dialog_extensions/OpenedPanel.h"
#include "platform/printdialog/PanelControls.h"
#include "platform/printdialog/PluginFolder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// PPD files for the fake host; each selects a panel variant, and the "copies" one changes the
// single-copy rule for encrypted jobs.
const char* kClassicPpd = "pde-secure-classic.ppd";
const char* kPinOnlyPpd = "pde-secure-pinonly.ppd";
const char* kEncryptedPpd = "pde-secure-encrypted.ppd";
const char* kEncryptedCopiesPpd = "pde-secure-encrypted-copies.ppd";

// The first three keys hold the classic panel's values separately, and prefixed with their
// dictionary entry names they also name the encrypted panel's entries; the last key holds that
// dictionary.
const QString kTypeKey = "com.zepwork.print.SecurePrint.Type";
const QString kNameKey = "com.zepwork.print.SecurePrint.Name";
const QString kPasswordKey = "com.zepwork.print.SecurePrint.Password";
const QString kDictionaryKey = "com.zepwork.print.SecurePrint";

// The real ZEPSecurePrint module, loaded once from the host's plug-in folder.
PrintDialogPlugin& securePrintPlugin() {
    // Runs only on the first call; a failed load records a non-fatal failure with the loader's
    // error text.
    static std::unique_ptr<LoadedPlugin> loaded = [] {
        QString error;
        auto plugin = PluginFolder(PluginFolder::defaultFolder()).load("ZEPSecurePrint", &error);
        EXPECT_TRUE(plugin) << error.toStdString();
        return plugin;
    }();
    return loaded->plugin();
}

// What an alert said; the alert is dismissed as a person would.
struct Alert {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString informativeText;
};

// Runs the call and answers the alerts it raised (each one closed as soon as it shows).
template <typename Call> QList<Alert> withAlerts(Call call) {
    QList<Alert> alerts;
    // The timer ticks on this thread, so it acts only while call() spins a nested event loop, as a
    // modal message box's exec does; each tick records and accepts the active modal widget if it
    // is a QMessageBox and leaves any other widget alone.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&alerts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alerts.append({box->icon(), box->text(), box->informativeText()});
            // Accepting ends the box's exec so call() can continue; a later tick catches any next
            // alert.
            box->accept();
        }
    });
    closer.start();
    call();
    // The timer is destroyed on return, so no tick outlives this call.
    return alerts;
}

struct Panel : OpenedPanel {
    QString text(const char* name) const { return get<QLineEdit>(name)->text(); }
    // The dictionary stored under the one secure-print key, by its full key names.
    QMap<QString, QString> dictionary() const {
        QMap<QString, QString> entries;
        // Each pair is split at its first '=' and the value is percent-decoded from UTF-8, so
        // "Name=Quarterly figures" becomes the entry kDictionaryKey + ".Name" with value
        // "Quarterly figures".
        for (const QString& pair : setting(kDictionaryKey).split('&')) {
            const qsizetype eq = pair.indexOf('=');
            EXPECT_GT(eq, 0) << pair.toStdString();
            entries.insert(
                kDictionaryKey + "." + pair.left(eq),
                QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1).toUtf8())));
        }
        return entries;
    }
    // save and leave run the panel call under withAlerts, pass its boolean answer out through the
    // pointer, and return the alerts it raised.
    QList<Alert> save(bool* saved) const {
        return withAlerts([&] { *saved = panel->saveValuesAndReturnError(); });
    }
    QList<Alert> leave(bool* hides) const {
        return withAlerts([&] { *hides = panel->shouldHide(); });
    }
};

// show defaults to true; false lets a test seed host settings before the view is built.
Panel openPanel(const char* ppd, bool show = true) {
    return OpenedPanel::open<Panel>(securePrintPlugin(), ppd, show);
}

} // namespace

TEST(ZEPSecurePrintPDEPlugin, ThePpdChoosesThePanelClass) {
    const struct {
        const char* ppd;
        const char* ownOutlet; // an outlet that only the chosen variant has; null: no panel
    } cases[] = {
        {kClassicPpd, "_jobPINBox"},
        {kPinOnlyPpd, "_jobPINBox"},
        {kEncryptedPpd, "_jobTypeOptionBox"},
        {"pde-secure-unknown-class.ppd", nullptr},
        {"pde-secure-plugin-class.ppd", nullptr},
    };
    for (const auto& c : cases) {
        // Each case builds its own host, bypassing OpenedPanel, because the last two PPDs yield no
        // panel to open.
        FakePdeHost host(c.ppd);
        auto panels = securePrintPlugin().PDEPanelsForType(kPrintDialogPaneType, &host);
        ASSERT_TRUE(panels.has_value()) << c.ppd;
        if (!c.ownOutlet) {
            EXPECT_TRUE(panels->empty()) << c.ppd;
            continue;
        }
        // Exactly one panel is offered, and its view has the outlet unique to its variant.
        ASSERT_EQ(panels->size(), 1u) << c.ppd;
        PrintDialogPanel& panel = *panels->front();
        ASSERT_NE(panel.panelView(), nullptr) << c.ppd;
        EXPECT_NE(panel.panelView()->findChild<QWidget*>(c.ownOutlet), nullptr) << c.ppd;
        // willShow runs before name, kind and the version label are read; no variant lists PPD
        // option keys.
        panel.willShow();
        EXPECT_EQ(panel.panelName(), "Secure Print");
        EXPECT_EQ(panel.panelKind(), "com.zepwork.print.pde.SecurePrint");
        EXPECT_TRUE(panel.supportedPPDOptionKeys().isEmpty());
        EXPECT_EQ(panel.panelView()->findChild<QLabel*>("_pdeVersionLabel")->text(),
                  "Version 1.0.0");
    }
    FakePdeHost host(kClassicPpd);
    auto other = securePrintPlugin().PDEPanelsForType("another-pane", &host);
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->empty());
}

TEST(ZEPSecurePrintPDE, NormalGreysTheRowsAndSecureOrSpoolEnablesThem) {
    Panel p = openPanel(kClassicPpd);
    EXPECT_TRUE(p.get<QRadioButton>("jobTypeCell1")->isChecked());
    EXPECT_EQ(p.get<QRadioButton>("jobTypeCell3")->text(), "Spool Print");
    EXPECT_EQ(p.get<QLineEdit>("_jobPasswordTextField")->echoMode(), QLineEdit::Password);
    // With Normal selected, all five name, password and description widgets are greyed; choosing
    // the secure cell enables them, and returning to Normal lets the pane be left without an
    // alert.
    for (const char* name : {"_jobNameLabel", "_jobPasswordLabel", "_descriptionLabel",
                             "_jobNameTextField", "_jobPasswordTextField"}) {
        EXPECT_FALSE(p.enabled(name)) << name;
    }
    p.operate("jobTypeCell2", "on");
    for (const char* name : {"_jobNameLabel", "_jobPasswordLabel", "_descriptionLabel",
                             "_jobNameTextField", "_jobPasswordTextField"}) {
        EXPECT_TRUE(p.enabled(name)) << name;
    }
    bool hides = false;
    p.operate("jobTypeCell1", "on");
    EXPECT_TRUE(p.leave(&hides).isEmpty());
    EXPECT_TRUE(hides);
}

TEST(ZEPSecurePrintPDE, TypingKeepsOnlyTextsThatMayBecomeValid) {
    Panel p = openPanel(kClassicPpd);
    p.operate("jobTypeCell2", "on");
    const struct {
        const char* field;
        QString typed;
        QString kept;
    } steps[] = {
        {"_jobNameTextField", "Report", "Report"},
        {"_jobNameTextField", "Report Q", "Report"}, // a blank
        {"_jobNameTextField", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"_jobNameTextField", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"}, // a 17th character
        {"_jobNameTextField", "", ""},
        {"_jobPasswordTextField", "12", "12"},
        {"_jobPasswordTextField", "12a", "12"},
        {"_jobPasswordTextField", "1234", "1234"},
        {"_jobPasswordTextField", "12345", "1234"}, // a fifth digit
    };
    // Each step sets the whole field text. Text that cannot become valid, such as a blank, a 17th
    // name character, a letter in the PIN or a fifth digit, is refused and the previous text kept;
    // empty text is kept.
    for (const auto& step : steps) {
        p.operate(step.field, step.typed);
        EXPECT_EQ(p.text(step.field), step.kept) << step.typed.toStdString();
    }
}

TEST(ZEPSecurePrintPDE, RefusesToLeaveWithoutAValidNameAndPin) {
    const struct {
        const char* ppd;
        const char* name; // null: leave the field as it is
        const char* pin;
        const char* alert; // null: the pane may be left
    } cases[] = {
        {kClassicPpd, "", "1234", "Enter a job name."},
        {kClassicPpd, "Report", "123", "Enter a PIN of four digits."},
        {kClassicPpd, "Report", "1234", nullptr},
        {kPinOnlyPpd, nullptr, "1234", nullptr}, // no name row: no name needed
        {kPinOnlyPpd, nullptr, "", "Enter a PIN of four digits."},
    };
    // With the secure type chosen, leaving checks the name only when the PPD has a name row, and
    // checks the PIN in every case; a failure gives one critical alert and shouldHide returns
    // false.
    for (const auto& c : cases) {
        Panel p = openPanel(c.ppd);
        p.operate("jobTypeCell2", "on");
        if (c.name) {
            p.operate("_jobNameTextField", c.name);
        }
        p.operate("_jobPasswordTextField", c.pin);
        bool hides = false;
        const QList<Alert> alerts = p.leave(&hides);
        EXPECT_EQ(hides, c.alert == nullptr) << c.ppd << " " << c.pin;
        if (c.alert) {
            ASSERT_EQ(alerts.size(), 1) << c.ppd << " " << c.pin;
            EXPECT_EQ(alerts[0].icon, QMessageBox::Critical);
            EXPECT_EQ(alerts[0].text, c.alert);
        } else {
            EXPECT_TRUE(alerts.isEmpty());
        }
    }
}

TEST(ZEPSecurePrintPDE, SavesTheThreeSettingsForOneCopyOnly) {
    Panel p = openPanel(kClassicPpd);
    p.operate("jobTypeCell3", "on");
    p.operate("_jobNameTextField", "Report7");
    p.operate("_jobPasswordTextField", "4321");

    p.host->settings.setValue("copies", "2");
    bool saved = true;
    QList<Alert> alerts = p.save(&saved);
    EXPECT_FALSE(saved);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(alerts[0].informativeText.startsWith("Secure and spooled jobs"));
    EXPECT_EQ(p.setting(kTypeKey), "<none>");

    // A copies value that is not a number is refused just like a count above one.
    p.host->settings.setValue("copies", "many"); // unreadable counts as wrong
    EXPECT_EQ(p.save(&saved).size(), 1);
    EXPECT_FALSE(saved);

    // With one copy, all three keys are written: type "Spool", the name, and the PIN in clear.
    p.host->settings.setValue("copies", "1");
    EXPECT_TRUE(p.save(&saved).isEmpty());
    EXPECT_TRUE(saved);
    EXPECT_EQ(p.setting(kTypeKey), "Spool");
    EXPECT_EQ(p.setting(kNameKey), "Report7");
    EXPECT_EQ(p.setting(kPasswordKey), "4321");

    // A normal print with any number of copies.
    p.host->settings.setValue("copies", "3");
    p.operate("jobTypeCell1", "on");
    EXPECT_TRUE(p.save(&saved).isEmpty());
    EXPECT_TRUE(saved);
    EXPECT_EQ(p.setting(kTypeKey), "Normal");
}

TEST(ZEPSecurePrintPDE, WritesAnEmptyNameWhenTheNameRowIsHidden) {
    Panel p = openPanel(kPinOnlyPpd);
    EXPECT_TRUE(p.hidden("_jobNameTextField"));
    EXPECT_TRUE(p.hidden("_jobNameLabel"));
    // The hidden name field still holds "Leftover", yet the name key is written empty.
    p.get<QLineEdit>("_jobNameTextField")->setText("Leftover");
    p.operate("jobTypeCell2", "on");
    p.operate("_jobPasswordTextField", "0007");
    bool saved = false;
    p.save(&saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(p.setting(kTypeKey), "Secure");
    EXPECT_EQ(p.setting(kNameKey), "");
    EXPECT_EQ(p.setting(kPasswordKey), "0007");
}

TEST(ZEPSecurePrintPDE, RestoresTheStoredSettingsAndSummarisesWithoutThePin) {
    Panel p = openPanel(kClassicPpd, false);
    p.host->settings.setValue(kTypeKey, "Secure");
    // The name is restored with its colons, but the summary shows it without them: "::Minutes:"
    // becomes "Minutes".
    p.host->settings.setValue(kNameKey, "::Minutes:");
    p.host->settings.setValue(kPasswordKey, "2468");
    p.show();
    EXPECT_TRUE(p.get<QRadioButton>("jobTypeCell2")->isChecked());
    EXPECT_EQ(p.text("_jobNameTextField"), "::Minutes:");
    EXPECT_EQ(p.text("_jobPasswordTextField"), "2468");
    EXPECT_TRUE(p.enabled("_jobPasswordTextField"));
    // A refused keystroke puts back the restored PIN, not an empty field.
    p.operate("_jobPasswordTextField", "2468x");
    EXPECT_EQ(p.text("_jobPasswordTextField"), "2468");

    // The summary has a non-empty password entry that never contains the PIN itself.
    const PanelSummary summary = p.panel->summaryInfo();
    EXPECT_EQ(summary.value("Job Type"), "Secure Print");
    EXPECT_EQ(summary.value("Job Name:"), "Minutes");
    EXPECT_FALSE(summary.value("Password:").isEmpty());
    EXPECT_FALSE(summary.value("Password:").contains("2468"));

    // An unknown stored type falls back to the normal print.
    p.host->settings.setValue(kTypeKey, "Bogus");
    // Restore can run again while shown; the unknown type selects cell 1, and the summary follows.
    EXPECT_TRUE(p.panel->restoreValuesAndReturnError());
    EXPECT_TRUE(p.get<QRadioButton>("jobTypeCell1")->isChecked());
    EXPECT_EQ(p.panel->summaryInfo().value("Job Type"), "Normal Print");
}

TEST(ZEPSecurePrintPDE, AnswersNoWithoutPrintSettingsOnceShown) {
    // Before the view exists, both calls return true with no print settings; once shown, both
    // return false.
    Panel unseen = openPanel(kClassicPpd, false);
    unseen.host->hasSettings = false;
    EXPECT_TRUE(unseen.panel->saveValuesAndReturnError());
    EXPECT_TRUE(unseen.panel->restoreValuesAndReturnError());

    Panel shown = openPanel(kClassicPpd);
    shown.host->hasSettings = false;
    EXPECT_FALSE(shown.panel->saveValuesAndReturnError());
    EXPECT_FALSE(shown.panel->restoreValuesAndReturnError());
}

TEST(ZEPEncryptedSecurePrintPDE, EnablesTheRowsByJobTypeAndAutomaticName) {
    Panel p = openPanel(kEncryptedPpd);
    EXPECT_EQ(p.get<QRadioButton>("jobTypeCell2")->text(), "Shared Print");
    EXPECT_EQ(p.get<QLineEdit>("_passwordTextField")->echoMode(), QLineEdit::Password);
    // The cases run in order on one panel, each starting from the last one's state, and the
    // automatic-name button is set only while enabled. Normal disables every row; shared enables
    // the button and, with automatic naming off, the name row; private also enables the password
    // row.
    const struct {
        const char* cell;
        bool automaticName;
        bool buttonEnabled, nameEnabled, passwordEnabled;
    } cases[] = {
        {"jobTypeCell1", true, false, false, false}, {"jobTypeCell2", true, true, false, false},
        {"jobTypeCell2", false, true, true, false},  {"jobTypeCell3", false, true, true, true},
        {"jobTypeCell3", true, true, false, true},
    };
    for (const auto& c : cases) {
        p.operate(c.cell, "on");
        if (p.enabled("_jobNameButton")) {
            p.operate("_jobNameButton", c.automaticName ? "on" : "off");
        }
        EXPECT_EQ(p.enabled("_jobNameButton"), c.buttonEnabled) << c.cell;
        EXPECT_EQ(p.enabled("_jobNameTextField"), c.nameEnabled) << c.cell;
        EXPECT_EQ(p.enabled("_jobNameLabel"), c.nameEnabled) << c.cell;
        EXPECT_EQ(p.enabled("_passwordTextField"), c.passwordEnabled) << c.cell;
        EXPECT_EQ(p.enabled("_passwordLabel"), c.passwordEnabled) << c.cell;
    }
}

TEST(ZEPEncryptedSecurePrintPDE, ChecksThePrivatePasswordAsThePrinterWants) {
    const struct {
        const char* check; // marked choice of the password-check option
        const char* password;
        bool alert;
    } cases[] = {
        {"True", "abc", true},   {"False", "abc", true},          {"True", "", true},
        {"False", "", false},    {"True", "abcdefghijklm", true}, {"False", "abcdefghijklm", true},
        {"True", "abcd", false}, {"True", "abcdefghijkl", false},
    };
    // With the check mark "True", the password must be 4 to 12 characters; with "False", an empty
    // password also passes, while 3 or 13 characters still fail.
    for (const auto& c : cases) {
        Panel p = openPanel(kEncryptedPpd);
        p.host->mark("ZEPrivatePassworCheck", c.check);
        p.operate("jobTypeCell3", "on");
        p.operate("_passwordTextField", c.password);
        bool saved = false;
        const QList<Alert> alerts = p.save(&saved);
        EXPECT_EQ(saved, !c.alert) << c.check << " '" << c.password << "'";
        ASSERT_EQ(alerts.size(), c.alert ? 1 : 0) << c.check << " '" << c.password << "'";
        if (c.alert) {
            EXPECT_EQ(alerts[0].text, "Enter a password of 4 to 12 characters.");
            // A refused save writes no dictionary at all.
            EXPECT_EQ(p.setting(kDictionaryKey), "<none>");
        }
    }
}

TEST(ZEPEncryptedSecurePrintPDE, RefusesAnEmptyTypedJobName) {
    Panel p = openPanel(kEncryptedPpd);
    p.operate("jobTypeCell2", "on");
    // With automatic naming off and the name field empty, save fails with the name alert; turning
    // automatic naming back on lets the same save pass.
    p.operate("_jobNameButton", "off");
    bool saved = true;
    QList<Alert> alerts = p.save(&saved);
    EXPECT_FALSE(saved);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, "Enter a job name.");
    p.operate("_jobNameButton", "on");
    EXPECT_TRUE(p.save(&saved).isEmpty());
    EXPECT_TRUE(saved);
}

TEST(ZEPEncryptedSecurePrintPDE, SingleCopyRuleFollowsTheCopiesAttribute) {
    const struct {
        const char* ppd;
        const char* cell;
        bool saves;
        const char* alertStart;
    } cases[] = {
        {kEncryptedPpd, "jobTypeCell3", false, "Shared and private jobs"},
        {kEncryptedPpd, "jobTypeCell2", false, "Shared and private jobs"},
        {kEncryptedPpd, "jobTypeCell1", true, nullptr},
        {kEncryptedCopiesPpd, "jobTypeCell3", true, nullptr},
        {kEncryptedCopiesPpd, "jobTypeCell2", false, "Shared jobs"},
    };
    for (const auto& c : cases) {
        Panel p = openPanel(c.ppd);
        // With 3 copies, the plain PPD refuses both shared and private jobs. The copies PPD lets
        // private jobs pass but still refuses shared ones, with an alert naming only shared jobs.
        p.host->settings.setValue("copies", "3");
        p.operate(c.cell, "on");
        // A password is typed only when the job type enables the field, so private jobs also pass
        // the password check.
        if (p.enabled("_passwordTextField")) {
            p.operate("_passwordTextField", "secret99");
        }
        bool saved = false;
        const QList<Alert> alerts = p.save(&saved);
        EXPECT_EQ(saved, c.saves) << c.ppd << " " << c.cell;
        if (c.alertStart) {
            ASSERT_EQ(alerts.size(), 1) << c.ppd << " " << c.cell;
            EXPECT_EQ(alerts[0].icon, QMessageBox::Critical);
            EXPECT_TRUE(alerts[0].informativeText.startsWith(c.alertStart))
                << alerts[0].informativeText.toStdString();
        } else {
            EXPECT_TRUE(alerts.isEmpty());
        }
    }
}

TEST(ZEPEncryptedSecurePrintPDE, StoresTypeNameAndPasswordDigestInOneSetting) {
    Panel p = openPanel(kEncryptedPpd);
    p.operate("jobTypeCell3", "on");
    p.operate("_jobNameButton", "off");
    p.operate("_jobNameTextField", "Quarterly figures");
    p.operate("_passwordTextField", "1234");
    bool saved = false;
    p.save(&saved);
    ASSERT_TRUE(saved);
    // The type is written in upper case, and the password is stored as the same digest
    // StringHash::md5 gives for "1234", so the clear PIN never appears.
    QMap<QString, QString> stored = p.dictionary();
    EXPECT_EQ(stored.value(kTypeKey), "PRIVATE");
    EXPECT_EQ(stored.value(kNameKey), "Quarterly figures");
    EXPECT_EQ(stored.value(kPasswordKey), "81aaec388138a8a2b5d0e79943c660c6");
    EXPECT_FALSE(p.setting(kDictionaryKey).contains("1234"));
    // Entries are written as Type, Name, Password joined by '&', and the space in the name is
    // written as is.
    EXPECT_EQ(p.setting(kDictionaryKey),
              "Type=PRIVATE&Name=Quarterly figures&Password=81aaec388138a8a2b5d0e79943c660c6");
    // The classic keys, which the filter turns into a secure job, stay unwritten.
    EXPECT_EQ(p.setting(kTypeKey), "<none>");

    // The automatic name wins over whatever the field holds.
    p.operate("_jobNameButton", "on");
    // With automatic naming on, the name entry is written empty even though the field still holds
    // text.
    p.save(&saved);
    EXPECT_EQ(p.dictionary().value(kNameKey), "");

    // A shared job carries the digest of whatever the disabled password field still holds.
    p.operate("jobTypeCell2", "on");
    // Switching to shared disables the password field but keeps its text, whose digest is still
    // written.
    p.save(&saved);
    stored = p.dictionary();
    EXPECT_EQ(stored.value(kTypeKey), "SHARED");
    EXPECT_EQ(stored.value(kPasswordKey), "81aaec388138a8a2b5d0e79943c660c6")
        << "the field keeps its text while disabled";
}

TEST(ZEPEncryptedSecurePrintPDE, JobNameStopsAtSixtyThreeCharacters) {
    Panel p = openPanel(kEncryptedPpd);
    p.operate("jobTypeCell2", "on");
    p.operate("_jobNameButton", "off");
    // A 64th typed character is refused, so the field keeps the 63 characters.
    const QString sixtyThree(63, QChar('n'));
    p.operate("_jobNameTextField", sixtyThree);
    p.operate("_jobNameTextField", sixtyThree + "x");
    EXPECT_EQ(p.text("_jobNameTextField"), sixtyThree);

    // Text set without typing (pasted by a program) is cut when saved, never mid-character.
    const QString clef = QString::fromUtf8("\U0001D11E");
    p.get<QLineEdit>("_jobNameTextField")->setText(QString(62, QChar('a')) + clef + "zz");
    bool saved = false;
    p.save(&saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(p.dictionary().value(kNameKey), QString(62, QChar('a')));
}

TEST(ZEPEncryptedSecurePrintPDE, WritesNothingWithoutPrintSettings) {
    Panel p = openPanel(kEncryptedPpd);
    // Without print settings, the save returns true with no alert, even though an empty typed name
    // otherwise raises the name alert.
    p.host->hasSettings = false;
    p.operate("jobTypeCell2", "on");
    p.operate("_jobNameButton", "off");
    bool saved = false;
    EXPECT_TRUE(p.save(&saved).isEmpty()); // no alert either
    EXPECT_TRUE(saved);
}
