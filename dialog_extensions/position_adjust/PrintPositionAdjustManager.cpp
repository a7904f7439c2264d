/*
 * Holds the position-adjust values for each side (the Sim side and the front and back of DupL and
 * DupS), five values per side, each rounded and clamped by its rule. The constructor sets defaults
 * and then reads stored values. These come either from a comma-separated text in a per-user PPD
 * attribute or, when the OS minor version is 5, from a per-user, per-printer preference file.
 * saveCurrentValueForFilter writes the values as print-setting keys for the filter and, on version
 * 5, rewrites the preference file. sendTestPrint sends the selected side's test page as a one-copy
 * job carrying those keys.
 */
#include "dialog_extensions/position_adjust/PrintPositionAdjustManager.h"

#include "dialog_extensions/common/PpdText.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PrintingManager.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cups/cups.h>

namespace {

// Any address inside this module tells which bundle the model belongs to.
const char kModuleMarker = 0;

// Each rule gives digits, minimum, maximum and neutral value, indexed by Kind; setDefaults uses
// the neutral value and setValue uses the digits and bounds.
constexpr PrintPositionAdjustManager::KindRule kRules[] = {
    {2, 98.0, 102.0, 100.0}, // X scale
    {2, 98.0, 102.0, 100.0}, // Y scale
    {1, -2.0, 2.0, 0.0},     // X position
    {1, -2.0, 2.0, 0.0},     // Y position
    {2, -0.5, 0.5, 0.0},     // skew
};

// How the key names call each side, and whether it is the front ("1") or the back ("2").
constexpr const char* kSideCodes[] = {"Sim", "DupL", "DupL", "DupS", "DupS"};
// Indexed by side, like kTestPages: side 0 is Sim front, 1 and 2 are the DupL front and back, 3
// and 4 the DupS front and back.
constexpr const char* kSideNumbers[] = {"1", "1", "2", "1", "2"};

// The test page of each side and its last page.
struct TestPage {
    const char* file;
    int lastPage;
};
constexpr TestPage kTestPages[] = {
    {"simplex_data.ps", 1},  {"duplex_data_L.ps", 2}, {"duplex_data_L.ps", 2},
    {"duplex_data_S.ps", 2}, {"duplex_data_S.ps", 2},
};

QString boolText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// A name that stays one path component.
bool isSafeFileNamePart(const QString& part) {
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
}

} // namespace

const PrintPositionAdjustManager::KindRule& PrintPositionAdjustManager::rule(Kind kind) {
    return kRules[kind];
}

QString PrintPositionAdjustManager::format(Kind kind, double value) {
    // QString::asprintf formats without the C library's locale, which Qt sets from the desktop:
    // a German desktop would otherwise write "100,00", which neither the filter nor the stored
    // text reads as a number.
    return QString::asprintf(rule(kind).digits == 1 ? "%.01f" : "%.02f", value);
}

std::unique_ptr<PrintPositionAdjustManager>
PrintPositionAdjustManager::initWithCallback(PDEPluginCallback* host) {
    PDE_TRACE("PrintPositionAdjustManager", "initWithCallback");
    // The bundle is the one of the module holding kModuleMarker; without it no manager is created.
    auto bundle = PluginBundle::forModuleContaining(&kModuleMarker);
    if (!bundle) {
        return nullptr;
    }
    // The first UI language, or an empty string when the system lists none.
    return std::make_unique<PrintPositionAdjustManager>(
        host, std::move(bundle), QLocale::system().uiLanguages().value(0), kLinuxMinorVersion);
}

PrintPositionAdjustManager::PrintPositionAdjustManager(PDEPluginCallback* host,
                                                       std::unique_ptr<PluginBundle> pdeBundle,
                                                       const QString& localLanguage,
                                                       std::int64_t osMinorVersion)
    : pdePluginCallbackObject_(host), osMinorVersion_(osMinorVersion),
      pdeBundle_(std::move(pdeBundle)), localLanguage_(localLanguage) {
    PDE_TRACE("PrintPositionAdjustManager", "PrintPositionAdjustManager");
    // Defaults come first, so any field the stored text does not set keeps its neutral value.
    setDefaults();
    noPrtAdjIsEnable_ = false;
    apResetAdjIsEnable_ = true;
    langBundle_ = languageBundleFor(*pdeBundle_, localLanguage_);
    ppdFile_ = host ? host->ppdFile() : nullptr;
    // Without stored values the defaults stand.
    readSettingValueFromPPD();
}

std::unique_ptr<PluginBundle>
PrintPositionAdjustManager::languageBundleFor(const PluginBundle& pdeBundle,
                                              const QString& language) {
    // Both "pt" and "pt-BR" use the pt-BR localization when the bundle has one; every other
    // language uses a copy of the main bundle.
    if (language == QLatin1String("pt") || language == QLatin1String("pt-BR")) {
        if (auto brazilian = pdeBundle.localization(QStringLiteral("pt-BR"))) {
            return brazilian;
        }
    }
    return std::make_unique<PluginBundle>(pdeBundle);
}

void PrintPositionAdjustManager::setViewSetting(std::uint64_t viewSetting) {
    // An out-of-range side is ignored and the previous one is kept, so kTestPages[viewSettings_]
    // stays in bounds.
    if (viewSetting < SideCount) {
        viewSettings_ = viewSetting;
    }
}

void PrintPositionAdjustManager::setValue(std::uint64_t side, Kind kind, double value) {
    if (side >= SideCount || kind >= KindCount || std::isnan(value)) {
        return;
    }
    const KindRule& r = rule(kind);
    // Example: an X scale of 101.996 rounds to 102.00 and is kept, 103 is clamped to 102.00, and a
    // skew of -0.004 rounds to -0.0, which the zero branch turns into +0.0.
    double stored = roundWithDigits(value, r.digits);
    if (stored < r.minimum) {
        stored = r.minimum;
    } else if (stored > r.maximum) {
        stored = r.maximum;
    } else if (stored == 0.0) {
        // Never -0.0, which would be written "-0.0".
        stored = 0.0;
    }
    values_[side][kind] = stored;
}

void PrintPositionAdjustManager::setDefaults() {
    PDE_TRACE("PrintPositionAdjustManager", "setDefaults");
    posAdjIsEnable_ = false;
    for (auto& side : values_) {
        for (int kind = 0; kind < KindCount; ++kind) {
            side[kind] = rule(static_cast<Kind>(kind)).neutral;
        }
    }
}

QString PrintPositionAdjustManager::printUser() {
    const char* user = cupsUser();
    return user ? QString::fromUtf8(user) : QString();
}

QByteArray PrintPositionAdjustManager::storedAttributeName() {
    // With no user name the attribute name is just "PosAdj"; the UTF-8 name is capped at 255
    // bytes.
    return (QStringLiteral("PosAdj") + printUser()).toUtf8().left(255);
}

bool PrintPositionAdjustManager::readSettingValueFromPPD() {
    PDE_TRACE("PrintPositionAdjustManager", "readSettingValueFromPPD");
    QString text;
    if (osMinorVersion_ == 5) {
        if (!os105ReadUserSettingFile(&text)) {
            return false;
        }
    } else {
        if (!ppdFile_) {
            return false;
        }
        const auto value = PpdText::exactAttribute(ppdFile_, storedAttributeName());
        if (!value) {
            return false;
        }
        text = *value;
    }
    return takeOverStoredText(text);
}

bool PrintPositionAdjustManager::takeOverStoredText(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    // A trailing comma adds an empty field, so such a text has the wrong field count and is
    // rejected.
    if (fields.size() != kStoredFieldCount) {
        return false;
    }
    bool adjust = false;
    bool reset = true;
    std::array<std::array<double, KindCount>, SideCount> read{};
    if (!boolFromString(fields[0], &adjust)) {
        return false;
    }
    for (int field = 1; field < kStoredFieldCount - 1; ++field) {
        // Fields run side by side: with the five kinds of kRules, field 7 is (7-1)/5 = side 1 and
        // (7-1)%5 = kind YScale.
        const Kind kind = static_cast<Kind>((field - 1) % KindCount);
        double number = 0.0;
        // The range is checked before rounding: 102.004 is out, 101.996 is in.
        if (!doubleFromString(fields[field], &number) || number < rule(kind).minimum ||
            number > rule(kind).maximum) {
            return false;
        }
        read[(field - 1) / KindCount][kind] = number;
    }
    if (!boolFromString(fields[kStoredFieldCount - 1], &reset)) {
        return false;
    }
    // Values are applied only after every field has parsed, so a rejected text leaves the current
    // state untouched.
    setAdjustEnable(adjust);
    for (const Kind kind : {XScale, YScale, XPosition, YPosition, Skew}) {
        for (std::uint64_t side = 0; side < SideCount; ++side) {
            setValue(side, kind, read[side][kind]);
        }
    }
    setAPResetAdjEnable(reset);
    return true;
}

// For example, side 0 and X give "ZEScaleAdjSimX1", and positionKey(2, false) gives
// "ZEPosAdjDupLY2".
QString PrintPositionAdjustManager::scaleKey(std::uint64_t side, bool isX) {
    return QStringLiteral("ZEScaleAdj%1%2%3")
        .arg(QLatin1String(kSideCodes[side]), QLatin1String(isX ? "X" : "Y"),
             QLatin1String(kSideNumbers[side]));
}

QString PrintPositionAdjustManager::positionKey(std::uint64_t side, bool isX) {
    return QStringLiteral("ZEPosAdj%1%2%3")
        .arg(QLatin1String(kSideCodes[side]), QLatin1String(isX ? "X" : "Y"),
             QLatin1String(kSideNumbers[side]));
}

QString PrintPositionAdjustManager::skewKey(std::uint64_t side) {
    return QStringLiteral("ZESkewAdj%1%2")
        .arg(QLatin1String(kSideCodes[side]), QLatin1String(kSideNumbers[side]));
}

bool PrintPositionAdjustManager::saveCurrentValueAtPPD() {
    PDE_TRACE("PrintPositionAdjustManager", "saveCurrentValueAtPPD");
    // The flag written as ZENoPrtAdj is cleared before the values go into the dialog's own
    // settings.
    setNoPrintAdjustEnable(false);
    return saveCurrentValueForFilter(
        pdePluginCallbackObject_ ? pdePluginCallbackObject_->printSettings() : nullptr);
}

bool PrintPositionAdjustManager::saveCurrentValueForFilter(PrintSettings* printSettings) {
    PDE_TRACE("PrintPositionAdjustManager", "saveCurrentValueForFilter");
    if (printSettings) {
        auto set = [&](const QString& key, const QString& value) {
            printSettings->setValue(key, value);
        };
        set(QStringLiteral("ZEAdjMode"), boolText(posAdjIsEnable_));
        // Keys are written in groups: all scales for every side, then all positions, then all
        // skews.
        for (std::uint64_t side = 0; side < SideCount; ++side) {
            set(scaleKey(side, true), format(XScale, value(side, XScale)));
            set(scaleKey(side, false), format(YScale, value(side, YScale)));
        }
        for (std::uint64_t side = 0; side < SideCount; ++side) {
            set(positionKey(side, true), format(XPosition, value(side, XPosition)));
            set(positionKey(side, false), format(YPosition, value(side, YPosition)));
        }
        for (std::uint64_t side = 0; side < SideCount; ++side) {
            set(skewKey(side), format(Skew, value(side, Skew)));
        }
        set(QStringLiteral("ZENoPrtAdj"), boolText(noPrtAdjIsEnable_));
        // The printer always takes the AP reset as asked for; the switch is the panel's only.
        set(QStringLiteral("ZEAPResetAdj"), boolText(true));
    } else {
        qWarning().noquote() << "PrintPositionAdjustManager:: saveCurrentValueForFilter: no "
                                "print settings, the job goes without the adjustment";
    }
    if (osMinorVersion_ == 5) {
        os105WriteUserSetting();
    }
    // Returns true even when there were no print settings; in that case only a warning is logged.
    return true;
}

bool PrintPositionAdjustManager::sendTestPrint(bool storeOnly) {
    PDE_TRACE("PrintPositionAdjustManager", "sendTestPrint");
    // The flag is set before any check, so it stays set even when the method returns false.
    setNoPrintAdjustEnable(storeOnly);
    PDEPluginCallback* host = pdePluginCallbackObject_;
    PrintSettings* dialogSettings = host ? host->printSettings() : nullptr;
    const QueuePrinter* printer = host ? host->PMPrinter() : nullptr;
    if (!dialogSettings || !printer || printer->printerId.isEmpty()) {
        return false;
    }
    const PageFormat* pageFormat = host->pageFormat();
    std::unique_ptr<PrintSettings> settings = PrintingManager::PMCreatePrintSettings();
    if (!settings) {
        return false;
    }
    // Sides 1 and 2 share the two-page DupL file, and sides 3 and 4 share the DupS file.
    const TestPage& page = kTestPages[viewSettings_];
    // The dialog's settings are copied and then limited to one copy, pages 1 to the test page's
    // last page, and the test job name; any error ends the call with false and nothing is sent.
    if (PrintingManager::PMCopyPrintSettings(*dialogSettings, *settings) != PrintSettings::kNoErr ||
        PrintingManager::PMSetCopies(*settings, 1, false) != PrintSettings::kNoErr ||
        PrintingManager::PMSetPageRange(*settings, 1, page.lastPage) != PrintSettings::kNoErr ||
        PrintingManager::PMPrintSettingsSetJobName(*settings, QLatin1String(kTestJobName)) !=
            PrintSettings::kNoErr) {
        return false;
    }
    // On version 5, storing only sends no job, but the values still go into the copied settings
    // and the preference file.
    const bool printsNothing = storeOnly && osMinorVersion_ == 5;
    const QString pagePath = pdeBundle_->resourcePath(QLatin1String(page.file));
    if (!printsNothing && pagePath.isEmpty()) {
        qWarning().noquote() << "PrintPositionAdjustManager:: sendTestPrint: the bundle has no"
                             << page.file;
        return false;
    }
    // The values go into the copied settings, so the dialog's own settings are not changed by a
    // test print.
    saveCurrentValueForFilter(settings.get());
    if (!printsNothing) {
        // What the print system does with the job is not seen here, as on the original.
        PrintingManager::PMPrinterPrintWithFile(*printer, *settings, pageFormat,
                                                QStringLiteral("application/postscript"), pagePath);
    }
    return true;
}

QString PrintPositionAdjustManager::storedText() const {
    QStringList fields{boolText(posAdjIsEnable_)};
    for (std::uint64_t side = 0; side < SideCount; ++side) {
        for (int kind = 0; kind < KindCount; ++kind) {
            fields << format(static_cast<Kind>(kind), values_[side][kind]);
        }
    }
    // The last field is always written as true, so reading the file back always turns the AP reset
    // switch on.
    fields << boolText(true);
    return fields.join(QLatin1Char(','));
}

QString PrintPositionAdjustManager::preferenceFilePath() const {
    const char* rawUser = std::getenv("USER");
    const QString user = rawUser ? QString::fromUtf8(rawUser) : QString();
    const QueuePrinter* printer =
        pdePluginCallbackObject_ ? pdePluginCallbackObject_->PMPrinter() : nullptr;
    const QString printerId = printer ? printer->printerId : QString();
    // Both parts must be single path components; otherwise the path is empty and reading or
    // writing the file does nothing.
    if (!isSafeFileNamePart(user) || !isSafeFileNamePart(printerId)) {
        return {};
    }
    // For USER "ann" and printer id "Q1", this gives /Users/ann/Library/Preferences/ followed by
    // kPreferencePrefix, "Q1" and ".prefs", before systemPath maps it.
    const QString path = QStringLiteral("/Users/%1/Library/Preferences/%2%3.prefs")
                             .arg(user, QLatin1String(kPreferencePrefix), printerId);
    return QString::fromStdString(SystemFolders::systemPath(path.toStdString()).string());
}

bool PrintPositionAdjustManager::os105ReadUserSettingFile(QString* text) const {
    PDE_TRACE("PrintPositionAdjustManager", "os105ReadUserSettingFile");
    const QString path = preferenceFilePath();
    QFile file(path);
    if (path.isEmpty() || !text || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

void PrintPositionAdjustManager::os105WriteUserSetting() const {
    PDE_TRACE("PrintPositionAdjustManager", "os105WriteUserSetting");
    const QString path = preferenceFilePath();
    if (path.isEmpty()) {
        return;
    }
    // Written beside and renamed, so the next dialog finds the old values or the new ones.
    QSaveFile file(path);
    // If the file cannot be opened, the stored values are left as they were.
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(storedText().toUtf8());
    file.commit();
}

double PrintPositionAdjustManager::roundWithDigits(double value, unsigned digits) {
    // Rounds half away from zero: with 2 digits, 101.996 times 100 is 10199.6, which rounds to
    // 10200 and gives 102.00.
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}

double PrintPositionAdjustManager::mmToPoint(double millimetres, unsigned digits) {
    const double scale = std::pow(10.0, digits);
    // Truncates toward negative infinity: 1 mm with 2 digits is 2.8346… points, times 100 is
    // 283.46, floored to 283, giving 2.83.
    return std::floor(millimetres * 72.0 / 25.4 * scale) / scale;
}

bool PrintPositionAdjustManager::boolFromString(const QString& text, bool* value) {
    // Case-insensitive, so "TRUE" is accepted; blanks around the word are not. On failure *value
    // is left untouched.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *value = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *value = false;
        return true;
    }
    return false;
}

bool PrintPositionAdjustManager::doubleFromString(const QString& text, double* value) {
    // Read without the C library's locale, which would take "1,5" for a number on a German
    // desktop and "1.5" for 1.
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (p < end &&
           (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) {
        ++p;
    }
    bool negative = false;
    // The sign is taken here because std::from_chars does not accept a leading '+'.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // A number must start with a digit, or with '.' followed by a digit, so "inf", "nan" and "."
    // are rejected.
    if (p >= end || !(isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])))) {
        return false;
    }
    double parsed = 0.0;
    const auto [next, status] = std::from_chars(p, end, parsed, std::chars_format::general);
    // An out-of-range value such as "1e400" returns an error and is rejected. Only the leading
    // number is read, since next is checked only to have moved past p.
    if (status != std::errc() || next == p || !std::isfinite(parsed)) {
        return false;
    }
    *value = negative ? -parsed : parsed;
    return true;
}
