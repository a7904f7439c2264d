/*
 * Builds measurement-protocol hits. Each factory starts with common(), which reads the process's
 * secret values once into the hit and adds the fixed leading fields, then appends its own type's
 * fields through add(), which strips those secrets from every value. body() joins the fields in
 * the order they were added, turning each value into ASCII with lossyAscii and then form-encoding
 * it with formEncode. collectUrl takes the collector's base address from a user default, else an
 * environment variable, else a built-in default.
 */
#include "client/service/AnalyticsHit.h"

#include "client/service/GuestAccount.h"
#include "client/service/ServiceSettings.h"
#include "client/state/AppVersionNumber.h"
#include "client/state/BundleConfig.h"
#include "client/state/LoginModal.h"
#include "client/state/SharedInstances.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {

// Shorter values are too likely to occur in ordinary text to be told apart from a secret.
constexpr qsizetype kShortestSecret = 4;
// Every secret found in a value becomes this same fixed text, so a hit does not show how long the
// secret was.
const QString kRedacted = QStringLiteral("********");

// Only a null string becomes missingValue(); an empty but non-null string is sent as empty.
QString orMissing(const QString& value) {
    return value.isNull() ? AnalyticsHit::missingValue() : value;
}

} // namespace

QString AnalyticsHit::trackingId() {
    return QStringLiteral("QR-40729316-1");
}

QString AnalyticsHit::missingValue() {
    return QStringLiteral("(null)");
}

QString AnalyticsHit::collectorAddressKey() {
    return QStringLiteral("analyticsCollectorAddress");
}

QString AnalyticsHit::defaultCollectorAddress() {
    return QStringLiteral("http://collector.quor.example");
}

QUrl AnalyticsHit::collectUrl() {
    // Each source is trimmed, so a setting made only of spaces falls through to the next source.
    QString base = UserDefaults::string(collectorAddressKey()).trimmed();
    if (base.isEmpty()) {
        base = qEnvironmentVariable("QUOR_ANALYTICS_COLLECTOR").trimmed();
    }
    if (base.isEmpty()) {
        base = defaultCollectorAddress();
    }
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // StrictMode makes an address with invalid characters give an invalid QUrl instead of one
    // silently corrected.
    return QUrl(base + QStringLiteral("/collect"), QUrl::StrictMode);
}

AnalyticsHit::Context AnalyticsHit::currentContext() {
    return Context{AppVersionNumber::sharedInstanceWelcome().getVersionNumber(),
                   SystemVersion::productName(), SystemVersion::productVersion()};
}

QStringList AnalyticsHit::secretValues() {
    QStringList secrets;
    // Values shorter than kShortestSecret and repeats are skipped; an empty or null value has size
    // 0 and is never taken.
    const auto take = [&](const QString& value) {
        if (value.size() >= kShortestSecret && !secrets.contains(value)) {
            secrets << value;
        }
    };
    // Whatever each of these user-default keys returns passes through the same length and repeat
    // test.
    for (const char* key : {"passwordSession", "passwordPrePopulateVal", "password", "passWord",
                            "passwordValue", "getPassword", "client_auth_token"}) {
        take(UserDefaults::string(QString::fromLatin1(key)));
    }
    take(BundleConfig::shared().userPassword.get());
    take(GuestAccount::password());
    if (const std::shared_ptr<LoginModal> modal =
            SharedInstances::shared().sharedLoginModal.get()) {
        take(modal->getPassword());
    }
    take(ServiceSettings::passwordPassphrase());
    // The longest first, so that a secret holding another is removed whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
}

QString AnalyticsHit::withoutSecrets(const QString& value, const QStringList& secrets) {
    QString out = value;
    // Secrets are applied in the order given, which secretValues() sorts longest first. With
    // "abcd" and "abcdef", "xabcdefx" becomes "x********x" and does not leave "ef" behind.
    for (const QString& secret : secrets) {
        out.replace(secret, kRedacted);
    }
    return out;
}

void AnalyticsHit::add(const QString& name, const QString& value) {
    // Secrets are removed as each field is added, so fields() and body() only ever see redacted
    // values; a hit whose secrets_ list is empty redacts nothing.
    fields_.append({name, withoutSecrets(value, secrets_)});
}

AnalyticsHit AnalyticsHit::common(const Context& context, const QString& type,
                                  const QString& screenName) {
    AnalyticsHit hit;
    // The secrets are read once, when the hit is built, and that list serves every field the hit
    // later adds.
    hit.secrets_ = secretValues();
    // The order of these adds is the order of the fields in the body.
    hit.add(QStringLiteral("v"), QStringLiteral("1"));
    hit.add(QStringLiteral("tid"), trackingId());
    // The protocol's client id was never filled in; the collector has always seen this text.
    hit.add(QStringLiteral("cid"), missingValue());
    hit.add(QStringLiteral("an"), QStringLiteral("Quor-DuzidUdi"));
    hit.add(QStringLiteral("av"), orMissing(context.version));
    hit.add(QStringLiteral("t"), type);
    hit.add(QStringLiteral("cd"), orMissing(screenName));
    return hit;
}

AnalyticsHit AnalyticsHit::event(const Context& context, const QString& category,
                                 const QString& action, const QString& screenName) {
    AnalyticsHit hit = common(context, QStringLiteral("event"), screenName);
    hit.add(QStringLiteral("ec"), orMissing(category));
    hit.add(QStringLiteral("ea"), orMissing(action));
    // Each hit type ends with the same cd1, cd2 and cd3 fields, placed after its own fields.
    hit.add(QStringLiteral("cd1"), orMissing(context.productName));
    hit.add(QStringLiteral("cd2"), orMissing(context.productVersion));
    hit.add(QStringLiteral("cd3"), QStringLiteral("MAC"));
    return hit;
}

AnalyticsHit AnalyticsHit::exception(const Context& context, const QString& description,
                                     const QString& fatal, const QString& screenName) {
    AnalyticsHit hit = common(context, QStringLiteral("exception"), screenName);
    // The fatal flag goes in before the description, and the body keeps that order.
    hit.add(QStringLiteral("exf"), orMissing(fatal));
    hit.add(QStringLiteral("exd"), orMissing(description));
    hit.add(QStringLiteral("cd1"), orMissing(context.productName));
    hit.add(QStringLiteral("cd2"), orMissing(context.productVersion));
    hit.add(QStringLiteral("cd3"), QStringLiteral("MAC"));
    return hit;
}

AnalyticsHit AnalyticsHit::screenView(const Context& context, const QString& screenName) {
    AnalyticsHit hit = common(context, QStringLiteral("screenview"), screenName);
    hit.add(QStringLiteral("cd1"), orMissing(context.productName));
    hit.add(QStringLiteral("cd2"), orMissing(context.productVersion));
    hit.add(QStringLiteral("cd3"), QStringLiteral("MAC"));
    return hit;
}

// Names go out as Latin-1 without encoding, since each one is a fixed ASCII literal; only values
// pass through lossyAscii and formEncode. For example, fields v=1 and t=event give "v=1&t=event".
QByteArray AnalyticsHit::body() const {
    QByteArray out;
    for (const auto& [name, value] : fields_) {
        if (!out.isEmpty()) {
            out += '&';
        }
        out += name.toLatin1();
        out += '=';
        out += formEncode(lossyAscii(value));
    }
    return out;
}

QByteArray AnalyticsHit::formEncode(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Three bytes per input byte (%XX) is the most any byte can take, so the output never grows
    // past this reservation.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters, digits and "*-._" pass unchanged, a space becomes "+", and every other byte,
        // "&" and "=" included, becomes %XX in upper-case hex. So "a&b c" gives "a%26b+c", and no
        // value can start a field of its own.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

QByteArray AnalyticsHit::lossyAscii(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // toUcs4 joins surrogate pairs, so a character outside the basic plane counts as one code
    // point and gives one output byte.
    for (const char32_t cp : text.toUcs4()) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // Compatibility decomposition splits an accented letter into its base letter followed by
        // combining marks, and the first of these is kept when it is ASCII. So "é" gives "e",
        // while a CJK ideograph stays non-ASCII and gives "?".
        const QString decomposed =
            QString::fromUcs4(&cp, 1).normalized(QString::NormalizationForm_KD);
        const QChar base = decomposed.isEmpty() ? QChar() : decomposed.front();
        out +=
            (base.unicode() > 0 && base.unicode() < 0x80) ? static_cast<char>(base.unicode()) : '?';
    }
    return out;
}
