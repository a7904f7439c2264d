/*
 * Opens an address through the installed opener when one is set; otherwise it uses
 * QDesktopServices on the main thread. Every request is logged first.
 */
#include "platform/appkit/UrlOpener.h"

#include "platform/foundation/Guarded.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"

#include <QDesktopServices>

namespace {
Guarded<UrlOpener::Opener>& openerSlot() {
    static Guarded<UrlOpener::Opener> slot;
    return slot;
}
} // namespace

bool UrlOpener::open(const QUrl& url) {
    Logger::log(QStringLiteral("UrlOpener:: open: %1").arg(url.toDisplayString()));
    if (const Opener opener = openerSlot().get()) {
        return opener(url);
    }
    bool opened = false;
    // opened is captured by reference and read right after this call.
    MainThread::run([&] { opened = QDesktopServices::openUrl(url); });
    return opened;
}

void UrlOpener::setOpener(Opener opener) {
    openerSlot().set(std::move(opener));
}
