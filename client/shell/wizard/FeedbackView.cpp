/*
 * Builds the closing feedback page from page parts: a background, a title, a picture, a centred
 * thank-you text and a default Close button whose press closes the active window.
 */
#include "client/shell/wizard/FeedbackView.h"

#include "client/shell/PageParts.h"
#include "platform/foundation/ScopedTrace.h"

#include <QApplication>
#include <QPushButton>

FeedbackView::FeedbackView(QWidget* parent) : LinkedView(QStringLiteral("feedbackScreen"), parent) {
    PageParts::background(this, nullptr, QStringLiteral("intro_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Thank you"));
    PageParts::picture(this, nullptr, {250, 200, 100, 100}, QStringLiteral("intro_print"));
    PageParts::text(this, nullptr, {70, 110, 460, 70},
                    QStringLiteral("Thank you for printing with Quor. Tell us what went well "
                                   "and what did not on the Quor web site; every message is "
                                   "read."),
                    Qt::AlignCenter);
    auto* close = PageParts::button(this, nullptr, PageParts::kNextButton, QStringLiteral("Close"));
    close->setDefault(true);
    PageParts::onPress(close, [this] { closeFeedback(); });
}

void FeedbackView::closeFeedback() {
    ScopedTrace trace("FeedbackView", "closeFeedback");
    // This closes the application's active window, which need not be the one holding this page.
    // With no active window, nothing happens.
    if (QWidget* key = QApplication::activeWindow()) {
        key->close();
    }
}

void FeedbackView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // Unlike the setup pages, this page passes pageDrawn no focus flag or focus widget.
    pageDrawn(event, QStringLiteral("Feedback screen"));
}
