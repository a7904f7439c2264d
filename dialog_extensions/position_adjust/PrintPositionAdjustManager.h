#pragma once

#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PluginBundle.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

// The values behind the position-adjustment panel: for each printed side (simplex, long-edge
// front and back, short-edge front and back) an X and a Y scale, an X and a Y position and a
// skew, plus the adjustment switch, the store-only switch and the AP reset switch. Values are
// rounded and clamped on the way in. They reach the printer as job options of every job; the
// filter stores them back into the queue's PPD as "PosAdj<user>", from where the next dialog
// reads them (on the older system a per-user preference file does instead).
class PrintPositionAdjustManager {
public:
    // The kinds of value, in the order of a side's fields in the stored text.
    enum Kind { XScale = 0, YScale, XPosition, YPosition, Skew, KindCount };
    // View settings: the side the panel shows and edits.
    enum Side : std::uint64_t {
        Simplex = 0,
        LongSurface,
        LongBack,
        ShortSurface,
        ShortBack,
        SideCount
    };

    struct KindRule {
        unsigned digits;
        double minimum;
        double maximum;
        double neutral;
    };
    static const KindRule& rule(Kind kind);
    // A value in its kind's text form ("%.02f" or "%.01f", always with a point).
    static QString format(Kind kind, double value);

    static constexpr int kStoredFieldCount = 27;
    static constexpr const char* kPreferencePrefix = "ZEP_PRTPOSADJ_";
    static constexpr const char* kTestJobName = "ZEP Test Print";

    // The model for the dialog's host object, with this module's bundle; null without a bundle.
    static std::unique_ptr<PrintPositionAdjustManager> initWithCallback(PDEPluginCallback* host);
    // Built from its parts: the host object (borrowed), the extension's bundle, the user's
    // first preferred language and the system's minor version number. Loads the stored values.
    PrintPositionAdjustManager(PDEPluginCallback* host, std::unique_ptr<PluginBundle> pdeBundle,
                               const QString& localLanguage, std::int64_t osMinorVersion);

    // The bundle the panel's texts and help come from for a preferred language: "pt" and
    // "pt-BR" take the bundle's "pt-BR" localization, every other language the bundle's own
    // choice by the user's languages.
    static std::unique_ptr<PluginBundle> languageBundleFor(const PluginBundle& pdeBundle,
                                                           const QString& language);
    // The minor version the panel runs with on Linux. The older system's form (minor version
    // 5) belongs to another platform's numbering: a Linux release numbered 9.5 or 15.5 must
    // still keep its values in the filter's PPD attribute.
    static constexpr std::int64_t kLinuxMinorVersion = -1;

    void setViewSetting(std::uint64_t viewSetting);
    std::uint64_t getViewSettings() const { return viewSettings_; }
    void setAdjustEnable(bool on) { posAdjIsEnable_ = on; }
    bool getPosAdjIsEnable() const { return posAdjIsEnable_; }
    void setNoPrintAdjustEnable(bool on) { noPrtAdjIsEnable_ = on; }
    bool getNoPrtAdjIsEnable() const { return noPrtAdjIsEnable_; }
    void setAPResetAdjEnable(bool on) { apResetAdjIsEnable_ = on; }
    bool getApResetAdjIsEnable() const { return apResetAdjIsEnable_; }

    // Every value by side and kind; the named setters and getters below are these.
    void setValue(std::uint64_t side, Kind kind, double value);
    double value(std::uint64_t side, Kind kind) const { return values_.at(side).at(kind); }

    void setSimplexXScale(double v) { setValue(Simplex, XScale, v); }
    void setDuplexLongSurfaceXScale(double v) { setValue(LongSurface, XScale, v); }
    void setDuplexLongBackXScale(double v) { setValue(LongBack, XScale, v); }
    void setDuplexShortSurfaceXScale(double v) { setValue(ShortSurface, XScale, v); }
    void setDuplexShortBackXScale(double v) { setValue(ShortBack, XScale, v); }
    void setSimplexYScale(double v) { setValue(Simplex, YScale, v); }
    void setDuplexLongSurfaceYScale(double v) { setValue(LongSurface, YScale, v); }
    void setDuplexLongBackYScale(double v) { setValue(LongBack, YScale, v); }
    void setDuplexShortSurfaceYScale(double v) { setValue(ShortSurface, YScale, v); }
    void setDuplexShortBackYScale(double v) { setValue(ShortBack, YScale, v); }
    void setSimplexXPosition(double v) { setValue(Simplex, XPosition, v); }
    void setDuplexLongSurfaceXPosition(double v) { setValue(LongSurface, XPosition, v); }
    void setDuplexLongBackXPosition(double v) { setValue(LongBack, XPosition, v); }
    void setDuplexShortSurfaceXPosition(double v) { setValue(ShortSurface, XPosition, v); }
    void setDuplexShortBackXPosition(double v) { setValue(ShortBack, XPosition, v); }
    void setSimplexYPosition(double v) { setValue(Simplex, YPosition, v); }
    void setDuplexLongSurfaceYPosition(double v) { setValue(LongSurface, YPosition, v); }
    void setDuplexLongBackYPosition(double v) { setValue(LongBack, YPosition, v); }
    void setDuplexShortSurfaceYPosition(double v) { setValue(ShortSurface, YPosition, v); }
    void setDuplexShortBackYPosition(double v) { setValue(ShortBack, YPosition, v); }
    void setSimplexSkew(double v) { setValue(Simplex, Skew, v); }
    void setDuplexLongSurfaceSkew(double v) { setValue(LongSurface, Skew, v); }
    void setDuplexLongBackSkew(double v) { setValue(LongBack, Skew, v); }
    void setDuplexShortSurfaceSkew(double v) { setValue(ShortSurface, Skew, v); }
    void setDuplexShortBackSkew(double v) { setValue(ShortBack, Skew, v); }

    double getSimplexXScale() const { return value(Simplex, XScale); }
    double getDuplexLongSurfaceXScale() const { return value(LongSurface, XScale); }
    double getDuplexLongBackXScale() const { return value(LongBack, XScale); }
    double getDuplexShortSurfaceXScale() const { return value(ShortSurface, XScale); }
    double getDuplexShortBackXScale() const { return value(ShortBack, XScale); }
    double getSimplexYScale() const { return value(Simplex, YScale); }
    double getDuplexLongSurfaceYScale() const { return value(LongSurface, YScale); }
    double getDuplexLongBackYScale() const { return value(LongBack, YScale); }
    double getDuplexShortSurfaceYScale() const { return value(ShortSurface, YScale); }
    double getDuplexShortBackYScale() const { return value(ShortBack, YScale); }
    double getSimplexXPosition() const { return value(Simplex, XPosition); }
    double getDuplexLongSurfaceXPosition() const { return value(LongSurface, XPosition); }
    double getDuplexLongBackXPosition() const { return value(LongBack, XPosition); }
    double getDuplexShortSurfaceXPosition() const { return value(ShortSurface, XPosition); }
    double getDuplexShortBackXPosition() const { return value(ShortBack, XPosition); }
    double getSimplexYPosition() const { return value(Simplex, YPosition); }
    double getDuplexLongSurfaceYPosition() const { return value(LongSurface, YPosition); }
    double getDuplexLongBackYPosition() const { return value(LongBack, YPosition); }
    double getDuplexShortSurfaceYPosition() const { return value(ShortSurface, YPosition); }
    double getDuplexShortBackYPosition() const { return value(ShortBack, YPosition); }
    double getSimplexSkew() const { return value(Simplex, Skew); }
    double getDuplexLongSurfaceSkew() const { return value(LongSurface, Skew); }
    double getDuplexLongBackSkew() const { return value(LongBack, Skew); }
    double getDuplexShortSurfaceSkew() const { return value(ShortSurface, Skew); }
    double getDuplexShortBackSkew() const { return value(ShortBack, Skew); }

    // Adjustment off, scales 100, positions and skews 0; the two other switches stay.
    void setDefaults();

    const PluginBundle& getPDEBundle() const { return *pdeBundle_; }
    const PluginBundle& getLangBundle() const { return *langBundle_; }
    std::int64_t osMinorVersion() const { return osMinorVersion_; }

    // Takes over the stored values when all 27 fields are valid; false (and nothing taken) else.
    bool readSettingValueFromPPD();
    // The values for the job the user prints now (not store-only).
    bool saveCurrentValueAtPPD();
    // The 28 job option keys into the print settings (and the older system's file).
    bool saveCurrentValueForFilter(PrintSettings* printSettings);
    // A store-only job (true) or the test page (false) for the current side; true once the job
    // is handed to the print system.
    bool sendTestPrint(bool storeOnly);

    // The user the print system runs the job as, and so the one the filter stores values for.
    static QString printUser();
    // The PPD attribute the filter stores this user's values under, at most 255 characters.
    static QByteArray storedAttributeName();
    // The stored text of the current values (field 26, the AP reset, is always "true").
    QString storedText() const;
    // The older system's per-user file for the dialog's printer; empty when the user or the
    // printer cannot name a file safely.
    QString preferenceFilePath() const;
    bool os105ReadUserSettingFile(QString* text) const;
    void os105WriteUserSetting() const;

    static double roundWithDigits(double value, unsigned digits);
    static double mmToPoint(double millimetres, unsigned digits);
    static bool boolFromString(const QString& text, bool* value);
    static bool doubleFromString(const QString& text, double* value);

    // The job option keys in the order they are written.
    static QString scaleKey(std::uint64_t side, bool isX);
    static QString positionKey(std::uint64_t side, bool isX);
    static QString skewKey(std::uint64_t side);

private:
    bool takeOverStoredText(const QString& text);

    PDEPluginCallback* pdePluginCallbackObject_;
    std::int64_t osMinorVersion_;
    ppd_file_t* ppdFile_ = nullptr;
    std::unique_ptr<PluginBundle> pdeBundle_;
    std::unique_ptr<PluginBundle> langBundle_;
    QString localLanguage_;
    bool posAdjIsEnable_ = false;
    std::uint64_t viewSettings_ = Simplex;
    std::array<std::array<double, KindCount>, SideCount> values_{};
    bool noPrtAdjIsEnable_ = false;
    bool apResetAdjIsEnable_ = true;
};
