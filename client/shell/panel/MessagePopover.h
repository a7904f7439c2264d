#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>

class PanelController;
class PanelControllerDelegate;
class QWidget;

// The small transient popover of the panel's preferences and sign-out buttons: the sign-out
// question while `signinPopoverRequested` is raised (it is lowered as the question is built),
// otherwise the preferences menu. Its size follows a short sizing text. A new popup with its
// view and controls is made on every call and closes on any click outside it. Main thread.
//
// The controls' actions reach the panel's controller and the application controller, the
// objects that answered them along the original desktop's responder chain.
class MessagePopover {
public:
    enum class Edge { MinY, MaxY };

    struct Responders {
        PanelController* panel = nullptr;
        PanelControllerDelegate* application = nullptr;
    };

    // The sizing text in its font and colour.
    struct AttributedString {
        QString text;
        QFont font;
        QColor foreground;
    };

    // Each passes on to the next, filling in what it lacks: a clear background, the desktop's
    // control text colour and system font. The width limit is accepted and not used.
    static QWidget* showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                       const QString& string, qreal maxWidth,
                                       const Responders& responders);
    static QWidget* showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                       const QString& string, const QColor& backgroundColor,
                                       qreal maxWidth, const Responders& responders);
    static QWidget* showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                       const QString& string, const QColor& backgroundColor,
                                       const QColor& foregroundColor, const QFont& font,
                                       qreal maxWidth, const Responders& responders);
    static QWidget* showRelativeToRect(const QRect& rect, QWidget* view, Edge preferredEdge,
                                       const AttributedString& attributedString,
                                       const QColor& backgroundColor, qreal maxWidth,
                                       const Responders& responders);

    // W and H of the popover for a sizing text: the text measured in a 200-point-wide box,
    // then W = (25 / (2 + w) + 1) * w and H = h.
    static QSizeF contentSize(const AttributedString& attributedString);

    // The popup last shown (null once it closed).
    static QWidget* current();
};
