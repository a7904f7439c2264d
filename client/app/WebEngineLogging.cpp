/*
 * Adds "--log-level=3" to the web engine's Chromium flags in the environment, unless the flags
 * already name a log level.
 */
#include "client/app/WebEngineLogging.h"

#include <QByteArray>
#include <QtGlobal>

void WebEngineLogging::keepToFatalMessages() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--log-level")) {
        return;
    }
    // A space separates the new flag only when flags are already set.
    if (!flags.isEmpty()) {
        flags += ' ';
    }
    flags += "--log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
