// What the print dialog's panels read: their ".strings" tables, the queue's PPD and its texts,
// and the stored position-adjustment and white-adjustment texts, from the PPD or from the older
// system's per-user ".prefs" file. The first byte picks the reader; the rest is its input.
// 0: a strings table as it stands; 1: NUL-separated keys and values written as a table and
// read back; 2: a PPD, every text of it decoded; 3: a position-adjustment text from a ".prefs"
// file; 4: the same text from the PPD; 5: a white-adjustment text.
#include "dialog_extensions/common/PpdText.h"
#include "dialog_extensions/position_adjust/PrintPositionAdjustManager.h"
#include "dialog_extensions/special_color/SpColorModePDE.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/FuzzSupport.h"
#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PluginBundle.h"
#include "platform/printdialog/PpdFile.h"
#include "platform/printdialog/StringsTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <memory>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0) {
        std::abort();
    }
}

// The dialog as the panels see it: the queue "Queue" and, when given, its opened PPD.
class Host : public PDEPluginCallback {
public:
    explicit Host(ppd_file_t* ppd) : ppd_(ppd) {}
    ppd_file_t* ppdFile() override { return ppd_; }
    PrintSettings* printSettings() override { return nullptr; }
    const PageFormat* pageFormat() override { return nullptr; }
    const QueuePrinter* PMPrinter() override { return &printer_; }
    bool willChangePPDOptionKeyValue(const QString&, const QString&) override { return false; }

private:
    ppd_file_t* ppd_;
    QueuePrinter printer_{QStringLiteral("Queue"), QString()};
};

QString prefsPath() {
    return fuzzFolder().filePath(QStringLiteral("Users/fuzz/Library/Preferences/") +
                                 QLatin1String(PrintPositionAdjustManager::kPreferencePrefix) +
                                 QStringLiteral("Queue.prefs"));
}

// The manager as a dialog on the older system makes it, reading the ".prefs" file.
std::unique_ptr<PrintPositionAdjustManager> managerFromPrefs(const QByteArray& text) {
    writeFile(prefsPath(), text);
    Host host(nullptr);
    return std::make_unique<PrintPositionAdjustManager>(&host, std::make_unique<PluginBundle>(),
                                                        QStringLiteral("en"), 5);
}

// Every value within its kind's range, and what it stores reads back the same.
void checkManager(const PrintPositionAdjustManager& manager) {
    for (std::uint64_t side = 0; side < PrintPositionAdjustManager::SideCount; ++side) {
        for (int k = 0; k < PrintPositionAdjustManager::KindCount; ++k) {
            const auto kind = static_cast<PrintPositionAdjustManager::Kind>(k);
            const double value = manager.value(side, kind);
            const auto& rule = PrintPositionAdjustManager::rule(kind);
            require(std::isfinite(value) && value >= rule.minimum && value <= rule.maximum);
        }
    }
    const QString stored = manager.storedText();
    require(stored.count(QLatin1Char(',')) == PrintPositionAdjustManager::kStoredFieldCount - 1);
    const auto again = managerFromPrefs(stored.toUtf8());
    require(again->storedText() == stored);
    require(again->getPosAdjIsEnable() == manager.getPosAdjIsEnable());
}

void readStrings(const QByteArray& input) {
    QString error;
    const std::optional<StringsTable> table = StringsTable::parse(input, &error);
    require(table.has_value() == error.isEmpty());
}

QString quoted(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void writeAndReadStrings(const QByteArray& input) {
    const QList<QByteArray> parts = input.split('\0');
    QMap<QString, QString> entries;
    QString text = QStringLiteral("/* written */\n");
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString key = QString::fromUtf8(parts.at(i));
        const QString value = QString::fromUtf8(parts.at(i + 1));
        entries.insert(key, value);
        text += quoted(key) + QStringLiteral(" = ") + quoted(value) + QStringLiteral(";\n");
    }
    QString error;
    const std::optional<StringsTable> table = StringsTable::parse(text.toUtf8(), &error);
    require(table.has_value());
    require(table->size() == entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        require(table->value(it.key()) == it.value());
    }
}

// A text decodes exactly when it is UTF-8, and then to itself (a leading byte-order mark
// aside).
void checkPpdText(const char* text) {
    if (text == nullptr) {
        return;
    }
    const QByteArray bytes(text);
    const std::optional<QString> decoded = PpdText::decode(text);
    const bool isUtf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
    require(decoded.has_value() == isUtf8);
    if (decoded) {
        const QByteArray back = decoded->toUtf8();
        require(back == bytes || (bytes.startsWith("\xEF\xBB\xBF") && back == bytes.mid(3)));
    }
}

void readPpd(const QByteArray& input) {
    const QString path = fuzzFolder().filePath(QStringLiteral("queue.ppd"));
    writeFile(path, input);
    QString error;
    const std::unique_ptr<PpdFile> ppd = PpdFile::openFile(path, &error);
    if (!ppd) {
        return;
    }
    ppd_file_t* file = ppd->get();
    for (int i = 0; i < file->num_attrs; ++i) {
        checkPpdText(file->attrs[i]->value);
        checkPpdText(file->attrs[i]->text);
    }
    for (int g = 0; g < file->num_groups; ++g) {
        const ppd_group_t& group = file->groups[g];
        checkPpdText(group.text);
        for (int o = 0; o < group.num_options; ++o) {
            const ppd_option_t& option = group.options[o];
            checkPpdText(option.text);
            for (int c = 0; c < option.num_choices; ++c) {
                checkPpdText(option.choices[c].text);
            }
        }
    }
}

void readPositionFromPrefs(const QByteArray& input) {
    checkManager(*managerFromPrefs(input));
}

void readPositionFromPpd(const QByteArray& input) {
    const char* user = cupsUser();
    const QByteArray ppdText = QByteArray("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n"
                                          "*LanguageVersion: English\n*LanguageEncoding: "
                                          "ISOLatin1\n*ModelName: \"Fuzz\"\n*") +
                               PrintPositionAdjustManager::storedAttributeName() + ": \"" + input +
                               "\"\n";
    const QString path = fuzzFolder().filePath(QStringLiteral("stored.ppd"));
    writeFile(path, ppdText);
    QString error;
    const std::unique_ptr<PpdFile> ppd = PpdFile::openFile(path, &error);
    if (!ppd || user == nullptr) {
        return;
    }
    Host host(ppd->get());
    PrintPositionAdjustManager manager(&host, std::make_unique<PluginBundle>(),
                                       QStringLiteral("en"), 15);
    checkManager(manager);
}

void readWhiteAdjustment(const QByteArray& input) {
    double x = 0.0;
    double y = 0.0;
    if (!SpColorModePDE::parseWhiteAdj(QString::fromUtf8(input), &x, &y)) {
        return;
    }
    require(std::isfinite(x) && std::isfinite(y));
    // What the panel writes back reads again.
    double x2 = 0.0;
    double y2 = 0.0;
    require(SpColorModePDE::parseWhiteAdj(QString::asprintf("%.02f,%.02f", x, y), &x2, &y2));
}

} // namespace

// A dialog's panels live as long as the dialog, and the print library keeps a few bytes of a
// damaged PPD: a leak check after every run would cost far more than the run, so leaks are not
// checked here.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:max_malloc_fill_size=0:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A set zone spares each local time a look at the zone file.
    qputenv("TZ", "UTC");
    if (!QDir(fuzzFolder().path()).mkpath(QStringLiteral("Users/fuzz/Library/Preferences"))) {
        std::abort();
    }
    // The older system's ".prefs" file lies under the machine root, named by the user.
    qputenv("QUOR_ROOT", fuzzFolder().path().toUtf8());
    qputenv("USER", "fuzz");
    // The panels trace every step; formatting lines nobody reads would cost more than reading.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static void (*const readers[])(const QByteArray&) = {
        readStrings,           writeAndReadStrings, readPpd,
        readPositionFromPrefs, readPositionFromPpd, readWhiteAdjustment};
    runPickedReader(data, size, readers);
    return 0;
}
