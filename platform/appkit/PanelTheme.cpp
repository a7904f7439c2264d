/*
 * Decides whether the tray panel is dark from the desktop name and the colour scheme the settings
 * portal reports. The two-argument isDark is a pure rule. The argument-less isDark reads
 * XDG_CURRENT_DESKTOP on every call, but takes the scheme from a process-wide Remembered record.
 * That record is refreshed through portalColourScheme when it is empty or a minute old.
 * forgetForTesting empties it under the same mutex.
 */
#include "platform/appkit/PanelTheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <mutex>
#include <optional>

namespace {

constexpr int kPortalTimeoutMs = 500;
constexpr auto kAskAgainAfter = std::chrono::seconds(60);

// One instance is shared by all threads; the mutex guards both fields. An empty scheme means the
// portal has not been asked yet.
struct Remembered {
    std::mutex mutex;
    std::optional<PanelTheme::ColourScheme> scheme;
    std::chrono::steady_clock::time_point askedAt;
};

Remembered& remembered() {
    static Remembered value;
    return value;
}

} // namespace

bool PanelTheme::isDark(const QString& currentDesktop, ColourScheme scheme) {
    // The variable may list several names, such as "ubuntu:GNOME", which counts as GNOME. The
    // match ignores case and skips empty parts.
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) {
        return true;
    }
    // Dark, NoPreference and Unknown all give true; only Light gives false.
    return scheme != ColourScheme::Light;
}

bool PanelTheme::isDark() {
    Remembered& state = remembered();
    std::lock_guard lock(state.mutex);
    const auto now = std::chrono::steady_clock::now();
    // The lock is held across the portal call, so concurrent callers wait up to 500 ms instead of
    // asking twice. An Unknown answer is also kept for the full minute.
    if (!state.scheme || now - state.askedAt >= kAskAgainAfter) {
        state.scheme = portalColourScheme();
        state.askedAt = now;
    }
    return isDark(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), *state.scheme);
}

PanelTheme::ColourScheme PanelTheme::portalColourScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return ColourScheme::Unknown;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A portal that is not running must not start one for a picture.
    call.setAutoStartService(false);
    // Block waits without running the event loop. No answer within 500 ms gives an error reply,
    // and so Unknown.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return ColourScheme::Unknown;
    }
    // Older portals wrap the value in a second variant.
    QVariant value = reply.arguments().constFirst();
    // Unwraps as many QDBusVariant layers as there are, stopping at the plain number.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A non-numeric value, or one above 2, has no matching enumerator and maps to Unknown.
    if (!ok || scheme > 2) {
        return ColourScheme::Unknown;
    }
    return static_cast<ColourScheme>(scheme);
}

void PanelTheme::forgetForTesting() {
    Remembered& state = remembered();
    std::lock_guard lock(state.mutex);
    state.scheme.reset();
}
