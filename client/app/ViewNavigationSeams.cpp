#include "client/app/ViewNavigation.h"
#include "client/state/ClientState.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"

#include <QLayout>
#include <QWidget>

// Work that belongs to the wizard window, the login window and the panel. Each of those
// replaces its operation here when it is built; until then each does what the controller can
// do without them.

// The wizard window's pages are its children named after their outlets; a page names the page
// each of its links leads to in the dynamic property of the link's name. The page host
// ("viewTemplate") shows one page at a time. The fade transition comes with the window.
void ViewNavigation::movePage(const QString& fromPage, const QString& link, double duration) {
    MainThread::run([this, fromPage, link, duration] {
        QWidget* window = wizardWindow();
        if (window == nullptr) {
            return;
        }
        QWidget* host = window->findChild<QWidget*>(QStringLiteral("viewTemplate"));
        QWidget* from = window->findChild<QWidget*>(fromPage);
        QWidget* to = nullptr;
        if (from != nullptr) {
            const QString target = from->property(link.toUtf8().constData()).toString();
            to = target.isEmpty() ? nullptr : window->findChild<QWidget*>(target);
        }
        if (host == nullptr || from == nullptr || to == nullptr || !from->isVisibleTo(host)) {
            Logger::log(QStringLiteral("ViewNavigation:: movePage: no move from %1 by %2")
                            .arg(fromPage, link));
            return;
        }
        Logger::log(QStringLiteral("ViewNavigation:: movePage: %1 -> %2 (%3 s)")
                        .arg(fromPage, to->objectName())
                        .arg(duration));
        from->hide();
        if (to->parentWidget() != host) {
            to->setParent(host);
            if (host->layout() != nullptr) {
                host->layout()->addWidget(to);
            }
        }
        to->show();
    });
}
