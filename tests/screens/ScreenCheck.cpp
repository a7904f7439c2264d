/*
 * Layout checks run on a shown window, each returning readable messages, one per problem found,
 * empty when none. problems walks every child widget of the window. It reports pictures that did
 * not load, then keeps only the controls a user reads or works that are not part of another
 * control and have some visible part, and checks each for cut text, lying off the screen, a
 * missing accessible name and a duplicate button. It then compares every pair of kept controls for
 * overlap. placementProblems makes a lighter pass over the same kind of controls, for screen
 * placement and repeated role and text only. faintOn judges by contrast whether a picture stands
 * out on a panel colour, and save writes screenshots named with the display scale.
 */
#include "ScreenCheck.h"

#include "platform/appkit/NamedImage.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

namespace {

// Names a widget in messages as class, object name or "(unnamed)", and up to 40 characters of its
// text, e.g. QPushButton okButton "OK".
QString nameOf(const QWidget* widget) {
    const QString name = widget->objectName();
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
    } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    }
    return QStringLiteral("%1 %2%3").arg(
        QString::fromLatin1(widget->metaObject()->className()),
        name.isEmpty() ? QStringLiteral("(unnamed)") : name,
        text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text.left(40)));
}

// A control the user reads or works: what may neither overlap nor be cut.
bool isControl(const QWidget* widget) {
    // A label counts when it shows text, or a picture narrower than half its window: in an 800 px
    // window a 300 px icon counts and a 600 px picture is passed over.
    if (qobject_cast<const QLabel*>(widget) != nullptr) {
        const auto* label = static_cast<const QLabel*>(widget);
        // A picture that fills its page is a background, behind the controls on purpose.
        return !label->text().isEmpty() ||
               (!label->pixmap().isNull() && widget->width() < widget->window()->width() / 2);
    }
    // Nothing else counts: containers and plain widgets never do.
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
           qobject_cast<const QProgressBar*>(widget) != nullptr;
}

// Controls inside a control (the line edit of a spin box, the buttons of a scroll bar) belong
// to it.
bool insideControl(const QWidget* widget, const QWidget* window) {
    // Walks the ancestors up to the window, leaving the window itself out; the first spin box,
    // combo box, slider or scrolling control found makes the widget part of it.
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != window;
         up = up->parentWidget()) {
        // A scroll area that only holds a page of controls is no control itself, nor is a
        // list whose rows are widgets of their own.
        const bool scrollingControl = qobject_cast<const QAbstractScrollArea*>(up) != nullptr &&
                                      qobject_cast<const QScrollArea*>(up) == nullptr &&
                                      !up->inherits("QAbstractItemView");
        if (qobject_cast<const QAbstractSpinBox*>(up) != nullptr ||
            qobject_cast<const QComboBox*>(up) != nullptr ||
            qobject_cast<const QAbstractSlider*>(up) != nullptr || scrollingControl) {
            return true;
        }
    }
    return false;
}

// The part of the widget its ancestors and its window let show, in window coordinates.
QRect visibleRect(const QWidget* widget, const QWidget* window) {
    // The widget's rectangle clipped by the window, then by each ancestor: a 100 px button at x
    // 350 in a 400 px wide parent at x 0 keeps 350 to 400, 50 px. An empty result means it is
    // clipped or scrolled away entirely.
    QRect shown = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()) & window->rect();
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != window;
         up = up->parentWidget()) {
        shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    }
    return shown;
}

int textWidth(const QWidget* widget, const QString& text) {
    // Rich text is laid out with the widget's font and no margin, rounded up so 99.2 px counts as
    // 100.
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setDefaultFont(widget->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        return static_cast<int>(std::ceil(document.idealWidth()));
    }
    // Plain text is as wide as its widest line.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, widget->fontMetrics().horizontalAdvance(line));
    }
    return widest;
}

int textHeight(const QWidget* widget, const QString& text) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setDefaultFont(widget->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        return static_cast<int>(std::ceil(document.size().height()));
    }
    // One font height for each line: three lines at a 16 px height need 48 px.
    return widget->fontMetrics().height() * static_cast<int>(text.count(QLatin1Char('\n')) + 1);
}

// Why the widget's text does not fit, or an empty text.
QString cutText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        // Empty labels and picture labels have no text to cut.
        if (label->text().isEmpty() || !label->pixmap().isNull()) {
            return {};
        }
        // A label that elides by design and shows the whole text in its tool tip.
        if (widget->inherits("ElidingLabel") && label->toolTip().contains(label->text())) {
            return {};
        }
        // The room is the contents rectangle less the label's margin on every side.
        const QRect room = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        // A wrapping label cannot be too wide, only too tall: heightForWidth gives the height its
        // text needs at the current width, with 1 px to spare.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            return needed > label->height() + 1 ? QStringLiteral("wrapped text needs %1 px, has %2")
                                                      .arg(needed)
                                                      .arg(label->height())
                                                : QString();
        }
        const int w = textWidth(label, label->text());
        const int h = textHeight(label, label->text());
        // 1 px of width and 2 px of height are allowed: 101 px of text in a 100 px room passes,
        // 102 does not.
        if (w > room.width() + 1) {
            return QStringLiteral("text is %1 px wide, the label %2").arg(w).arg(room.width());
        }
        if (h > room.height() + 2) {
            return QStringLiteral("text is %1 px high, the label %2").arg(h).arg(room.height());
        }
        return {};
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->text().isEmpty()) {
            return {};
        }
        const QSize hint = button->sizeHint();
        const int textOnly = textWidth(button, button->text());
        // Check and radio buttons are measured by their whole size hint, since the indicator
        // beside the text takes room too.
        if (qobject_cast<const QCheckBox*>(button) != nullptr ||
            qobject_cast<const QRadioButton*>(button) != nullptr) {
            if (hint.width() > button->width() + 1) {
                return QStringLiteral("needs %1 px wide, has %2")
                    .arg(hint.width())
                    .arg(button->width());
            }
            if (button->fontMetrics().height() > button->height()) {
                return QStringLiteral("text is %1 px high, the box %2")
                    .arg(button->fontMetrics().height())
                    .arg(button->height());
            }
            return {};
        }
        // A push button: the text and its icon inside the frame's padding.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int needed = textOnly + icon + 8;
        if (needed > button->width()) {
            return QStringLiteral("text and icon need %1 px, the button has %2")
                .arg(needed)
                .arg(button->width());
        }
        if (button->fontMetrics().height() > button->height()) {
            return QStringLiteral("text is %1 px high, the button %2")
                .arg(button->fontMetrics().height())
                .arg(button->height());
        }
    }
    // Other controls have no text to check.
    return {};
}

// A button as a screen reader names it: its accessible name, else its text.
QString spokenName(const QAbstractButton* button) {
    const QString name = button->accessibleName();
    // The "&" marks a shortcut and is not spoken: "&Save" gives "Save".
    return name.isEmpty() ? button->text().remove(QLatin1Char('&')) : name;
}

// The rows of a list repeat their buttons ("Retry" in each failed job): only a page's own
// controls must differ.
bool insideItemView(const QWidget* widget, const QWidget* window) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != window;
         up = up->parentWidget()) {
        if (up->inherits("QAbstractItemView")) {
            return true;
        }
    }
    return false;
}

// What the control is to its user, for telling two controls of the same text apart: a button
// and a label may both say "Password", two buttons may not both say "Back".
QString roleOf(const QWidget* widget) {
    // Check and radio buttons are QAbstractButtons too, so they are tested before the general
    // button case.
    if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
        return QStringLiteral("check box");
    }
    if (qobject_cast<const QRadioButton*>(widget) != nullptr) {
        return QStringLiteral("radio button");
    }
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr) {
        return QStringLiteral("button");
    }
    if (qobject_cast<const QLabel*>(widget) != nullptr) {
        return QStringLiteral("label");
    }
    return {};
}

QString shownText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        // simplified folds runs of white space, so "Log  in" and "Log in" count as one text.
        return label->text().simplified();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text().remove(QLatin1Char('&')).simplified();
    }
    return {};
}

} // namespace

QStringList ScreenCheck::problems(QWidget* window) {
    QStringList found;
    // Everything the user must reach lies on the screen the window is on.
    const QScreen* screen = window->screen();
    // Without a screen the area is invalid and every screen check below is skipped; the available
    // area leaves out what the desktop reserves.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    if (area.isValid() && !area.contains(window->frameGeometry())) {
        found << QStringLiteral("the window (%1,%2 %3 x %4) is not inside the screen (%5 x %6)")
                     .arg(window->frameGeometry().x())
                     .arg(window->frameGeometry().y())
                     .arg(window->frameGeometry().width())
                     .arg(window->frameGeometry().height())
                     .arg(area.width())
                     .arg(area.height());
    }
    // A page that scrolls while its window could still grow on the screen hides controls for
    // nothing; one that scrolls sideways cuts every line.
    for (const QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
        // findChildren also returns widgets in the window's own child windows; those, hidden
        // scroll areas and ones clipped away are skipped.
        if (!scroll->isVisibleTo(window) || scroll->window() != window ||
            visibleRect(scroll, window).isEmpty()) {
            continue;
        }
        // The vertical maximum is the page's hidden height; room is the screen height the window
        // does not use: on a 1000 px screen an 800 px window has 200, so a page hiding any pixels
        // is reported.
        const int hidden = scroll->verticalScrollBar()->maximum();
        const int room = area.isValid() ? area.height() - window->frameGeometry().height() : 0;
        if (hidden > 0 && room > 2) {
            found << QStringLiteral("%1 hides %2 px of its page while the window could grow %3 px")
                         .arg(nameOf(scroll))
                         .arg(hidden)
                         .arg(room);
        }
        // Any sideways scrolling is reported, whatever room the window has.
        if (scroll->horizontalScrollBar()->maximum() > 0) {
            found << QStringLiteral("%1 scrolls sideways (%2 px)")
                         .arg(nameOf(scroll))
                         .arg(scroll->horizontalScrollBar()->maximum());
        }
    }
    QHash<QString, QStringList> buttonsByName;
    QList<QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->window() != window) {
            continue;
        }
        // Picture checks come before the control filter, so they cover every visible widget of the
        // window, even parts of controls.
        const QString picture = NamedImage::nameOf(widget);
        if (!picture.isEmpty() && NamedImage::path(picture).isEmpty()) {
            found << QStringLiteral("%1: picture \"%2\" did not load").arg(nameOf(widget), picture);
        }
        // The print-dialog panels name their pictures in "pictureName".
        const QString panelPicture = widget->property("pictureName").toString();
        if (auto* label = qobject_cast<QLabel*>(widget);
            label != nullptr && !panelPicture.isEmpty() && label->pixmap().isNull()) {
            found << QStringLiteral("%1: picture \"%2\" did not load")
                         .arg(nameOf(widget), panelPicture);
        }
        // From here on only controls that stand on their own, with some visible part.
        if (!isControl(widget) || insideControl(widget, window)) {
            continue;
        }
        if (visibleRect(widget, window).isEmpty()) {
            continue;
        }
        const QString cut = cutText(widget);
        if (!cut.isEmpty()) {
            found << QStringLiteral("%1: %2").arg(nameOf(widget), cut);
        }
        // The visible part on the screen, compared with the available area.
        const QRect onScreen(window->mapToGlobal(visibleRect(widget, window).topLeft()),
                             visibleRect(widget, window).size());
        if (area.isValid() && !area.contains(onScreen)) {
            found << QStringLiteral("%1: outside the screen").arg(nameOf(widget));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr) {
            // A picture on a button says nothing to a screen reader.
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
            // A missing accessible interface counts as no name.
            if (spoken == nullptr || spoken->text(QAccessible::Name).trimmed().isEmpty()) {
                found << QStringLiteral("%1: a screen reader finds no name").arg(nameOf(widget));
            }
        }
        if (auto* button = qobject_cast<const QAbstractButton*>(widget);
            button != nullptr && !spokenName(button).isEmpty() && !insideItemView(widget, window)) {
            const QString key = QStringLiteral("%1 \"%2\"")
                                    .arg(QString::fromLatin1(button->metaObject()->className()),
                                         spokenName(button));
            buttonsByName[key] << nameOf(widget);
        }
        controls << widget;
    }
    for (auto it = buttonsByName.constBegin(); it != buttonsByName.constEnd(); ++it) {
        // Each name held by two or more buttons gives one message with their count.
        if (it.value().size() > 1) {
            found << QStringLiteral("%1 controls are one %2: %3")
                         .arg(it.value().size())
                         .arg(it.key(), it.value().join(QStringLiteral(", ")));
        }
    }
    // Every pair once; a control and one inside it are not compared.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                continue;
            }
            // A field's icon drawn inside the field, whose text starts after it.
            const auto inFieldIcon = [window](const QWidget* icon, const QWidget* field) {
                const auto* label = qobject_cast<const QLabel*>(icon);
                return label != nullptr && !label->pixmap().isNull() &&
                       qobject_cast<const QLineEdit*>(field) != nullptr &&
                       visibleRect(field, window).contains(visibleRect(icon, window)) &&
                       static_cast<const QLineEdit*>(field)->textMargins().left() +
                               field->contentsMargins().left() >=
                           icon->width();
            };
            if (inFieldIcon(a, b) || inFieldIcon(b, a)) {
                continue;
            }
            const QRect both = visibleRect(a, window) & visibleRect(b, window);
            // Overlaps of 2 px or less in either direction are allowed, so touching borders pass.
            if (both.width() > 2 && both.height() > 2) {
                found << QStringLiteral("%1 overlaps %2 (%3 x %4 px)")
                             .arg(nameOf(a), nameOf(b))
                             .arg(both.width())
                             .arg(both.height());
            }
        }
    }
    return found;
}

// Unlike problems, this uses the whole screen and the widget's full rectangle, not its visible
// part. Controls with the same role and shown text are reported against the first one seen: two
// labels "Password" are, a label and a button "Password" are not.
QStringList ScreenCheck::placementProblems(QWidget* window) {
    QStringList found;
    const QScreen* screen = window->screen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect();
    QMap<QString, QWidget*> seen;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->window() != window || !isControl(widget) ||
            insideControl(widget, window) || visibleRect(widget, window).isEmpty()) {
            continue;
        }
        const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (area.isValid() && !area.contains(onScreen)) {
            found << QStringLiteral("%1 lies outside the screen (%2,%3 %4 x %5 on %6 x %7)")
                         .arg(nameOf(widget))
                         .arg(onScreen.x())
                         .arg(onScreen.y())
                         .arg(onScreen.width())
                         .arg(onScreen.height())
                         .arg(area.width())
                         .arg(area.height());
        }
        const QString role = roleOf(widget);
        const QString text = shownText(widget);
        // Controls with no role, like line edits, and empty texts are never compared.
        if (role.isEmpty() || text.isEmpty()) {
            continue;
        }
        const QString key = role + QLatin1Char('\n') + text;
        // QMap::value gives nullptr for a key not yet seen.
        if (QWidget* first = seen.value(key)) {
            found << QStringLiteral("two of a kind: %1 and %2").arg(nameOf(first), nameOf(widget));
        } else {
            seen.insert(key, widget);
        }
    }
    return found;
}

namespace {

// Each channel is linearised from its 0 to 1 value and weighted by its share of brightness: white
// gives 1, black 0.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QString ScreenCheck::faintOn(const QImage& picture, const QColor& panel) {
    // A glyph's outline is some 40 pixels even at the tray's 22 points.
    constexpr int kLeastStandingOut = 40;
    // Drawing the picture over a panel-filled image turns transparent pixels into the panel
    // colour, so only what is drawn can stand out.
    QImage onPanel(picture.size(), QImage::Format_ARGB32_Premultiplied);
    onPanel.fill(panel);
    {
        // The painter ends with its block, so drawing is over before the pixels are read.
        QPainter painter(&onPanel);
        painter.drawImage(0, 0, picture);
    }
    int standingOut = 0;
    for (int y = 0; y < onPanel.height(); ++y) {
        for (int x = 0; x < onPanel.width(); ++x) {
            // A pixel stands out at a contrast ratio of 3 or more against the panel.
            standingOut += contrast(onPanel.pixelColor(x, y), panel) >= 3.0 ? 1 : 0;
        }
    }
    if (standingOut >= kLeastStandingOut) {
        return {};
    }
    return QStringLiteral("only %1 pixels stand out from the panel %2 (at least %3 needed)")
        .arg(standingOut)
        .arg(panel.name())
        .arg(kLeastStandingOut);
}

QString ScreenCheck::save(QWidget* window, const QString& name) {
    const QString folder = QStringLiteral(QUOR_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString file = QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(scale());
    window->grab().save(file);
    // On a real display, the whole screen as well: where the window stands on it.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->screen() != nullptr) {
        // grabWindow(0) takes the whole screen rather than one window.
        window->screen()->grabWindow(0).save(
            QStringLiteral("%1/%2-screen@%3x.png").arg(folder, name).arg(scale()));
    }
    return file;
}

int ScreenCheck::scale() {
    // The device pixel ratio rounded, never below 1: 1.5 gives 2.
    return std::max(1, static_cast<int>(std::lround(qGuiApp->devicePixelRatio())));
}
