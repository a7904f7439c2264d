/*
 * Gives each wizard page six named links to other pages and takes paint events apart so that only
 * real showings of a page count. A snapshot raises a flag around the grab, so its paints are never
 * whole-page drawings. Pages call pageDrawn from their paint handlers: it hands the keyboard focus
 * to the main control once and reports the screen view. Settings writes go through the general
 * model, and the user is alerted when a write fails.
 */
#include "client/shell/LinkedView.h"

#include "client/pipeline/PipelineHost.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Logger.h"

#include <QPaintEvent>

LinkedView::LinkedView(const QString& outletName, QWidget* parent) : QWidget(parent) {
    setObjectName(outletName);
    setFixedSize(kWidth, kHeight);
}

const QStringList& LinkedView::linkNames() {
    static const QStringList names{
        QStringLiteral("previousView"), QStringLiteral("nextView"),
        QStringLiteral("subview"),      QStringLiteral("subNextview"),
        QStringLiteral("subPrevview"),  QStringLiteral("goFeedBackView")};
    return names;
}

LinkedView* LinkedView::link(const QString& linkName) const {
    const auto index = linkNames().indexOf(linkName);
    // The index in linkNames is the slot in links_; an unknown name gives -1. The slots are
    // guarded pointers, so a page that has been destroyed reads as null.
    return index < 0 ? nullptr : links_[static_cast<std::size_t>(index)].data();
}

bool LinkedView::setLink(const QString& linkName, LinkedView* page) {
    const auto index = linkNames().indexOf(linkName);
    if (index < 0) {
        return false;
    }
    links_[static_cast<std::size_t>(index)] = page;
    return true;
}

QPixmap LinkedView::snapshot() {
    // grab() paints the page at once, so the flag is up for exactly the paints of the picture.
    snapshotting_ = true;
    QPixmap picture = grab();
    snapshotting_ = false;
    return picture;
}

bool LinkedView::isWholePageDrawing(const QPaintEvent* event) const {
    // The page's rect minus the painted region is empty only when the paint covers the whole page;
    // a repaint of one control's strip leaves some of the page over.
    return event != nullptr && !snapshotting_ &&
           QRegion(rect()).subtracted(event->region()).isEmpty();
}

void LinkedView::reportScreenView(const QString& screenName) {
    PipelineHost().sendScreenviewsToGoogle(screenName);
}

void LinkedView::pageDrawn(const QPaintEvent* event, const QString& screenName,
                           std::atomic<std::int32_t>* focusFlag, QWidget* mainControl) {
    if (!isWholePageDrawing(event)) {
        return;
    }
    int expected = 0;
    // Only the call that finds the flag at 0 and swaps it to 1 moves the focus, so later drawings
    // leave the user's focus where it is. The window's "firstResponder" property records the
    // control by object name.
    if (focusFlag != nullptr && mainControl != nullptr &&
        focusFlag->compare_exchange_strong(expected, 1)) {
        mainControl->setFocus(Qt::OtherFocusReason);
        window()->setProperty("firstResponder", mainControl->objectName());
    }
    reportScreenView(screenName);
}

bool LinkedView::storeSettings(const QVariantMap& values) {
    if (GeneralModel().updatePlistValues(values)) {
        return true;
    }
    Logger::log(QStringLiteral("Failed to write data to the plist file due to permission issue"));
    Alerts::runModal(Alert::acknowledgement(
        QStringLiteral("Access denied"),
        QStringLiteral("You need permission to make changes in the configuration file.")));
    return false;
}
