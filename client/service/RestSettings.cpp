/*
 * Reads the REST settings from the user defaults, each falling back to a built-in value when it is
 * missing, blank or out of range, and checks tokens before they go into a request header.
 */
#include "client/service/RestSettings.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {
QString textSetting(const char* key, const char* fallback) {
    const QString value = UserDefaults::string(QString::fromLatin1(key)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// A duration must read as a finite number of seconds in (0, 3600], or the fallback is used. The
// result is in milliseconds and at least 1: 0.0004 s truncates to 0 and then becomes 1.
int millisecondsSetting(const char* key, double fallbackSeconds) {
    bool ok = false;
    const double seconds = UserDefaults::value(QString::fromLatin1(key)).toDouble(&ok);
    const double chosen =
        ok && std::isfinite(seconds) && seconds > 0 && seconds <= 3600 ? seconds : fallbackSeconds;
    return std::max(1, static_cast<int>(chosen * 1000));
}
} // namespace

QString RestSettings::apiBaseAddress() {
    QString address = textSetting(kBaseAddressKey, "https://api.quorprint.net/");
    if (!address.endsWith(QLatin1Char('/'))) {
        address += QLatin1Char('/');
    }
    return address;
}

QString RestSettings::clientId() {
    return QStringLiteral("quor-duzidudi");
}

QString RestSettings::clientSecret() {
    // The service knows the application by this secret; the setting keeps it out of the code.
    return textSetting(kClientSecretKey, "k7Qd2zR9w");
}

int RestSettings::requestTimeoutMs() {
    return millisecondsSetting(kTimeoutKey, 60);
}

int RestSettings::tokenRetryFirstMs() {
    return millisecondsSetting(kRetryFirstKey, 1);
}

int RestSettings::tokenRetryLimitMs() {
    // The limit is never below the first wait: a first wait of 5 s with a limit of 2 s gives 5000
    // for both.
    return std::max(tokenRetryFirstMs(), millisecondsSetting(kRetryLimitKey, 60));
}

int RestSettings::tokenRetryMaxTries() {
    bool ok = false;
    const int tries = UserDefaults::value(QString::fromLatin1(kRetryMaxTriesKey)).toInt(&ok);
    // A value that is unreadable or outside 1 to 100 falls back to 4 tries.
    return ok && tries >= 1 && tries <= 100 ? tries : 4;
}

qint64 RestSettings::answerMaxBytes() {
    bool ok = false;
    const qint64 bytes =
        UserDefaults::value(QString::fromLatin1(kAnswerMaxBytesKey)).toLongLong(&ok);
    return ok && bytes > 0 ? bytes : kDefaultAnswerMaxBytes;
}

int RestSettings::dropRetryPauseMs() {
    return millisecondsSetting(kDropRetryPauseKey, 1);
}

bool RestSettings::usableToken(const QString& token) {
    if (token.isEmpty() || token.size() > kTokenMaxLength) {
        return false;
    }
    // Only characters 0x21 to 0x7E pass, so spaces, control characters such as CR and LF, and any
    // non-ASCII character reject the token.
    return std::all_of(token.begin(), token.end(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}
