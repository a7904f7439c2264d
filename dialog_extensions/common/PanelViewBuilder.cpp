/*
 * Builds interface elements whose object names are the outlet names the panels look up. Their
 * texts come from the bundle under the same key, with the English text used as the fallback.
 */
#include "dialog_extensions/common/PanelViewBuilder.h"

#include "dialog_extensions/common/CurrentPageStack.h"

#include "platform/printdialog/PluginBundle.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

QString PanelViewBuilder::text(const char* key, const char* english) const {
    return bundle_.localizedString(QLatin1String(key), QString::fromUtf8(english));
}

QLabel* PanelViewBuilder::label(QWidget* parent, const char* name, const char* english,
                                bool wordWrap) const {
    auto* field = make<QLabel>(parent, name);
    field->setText(text(name, english));
    field->setWordWrap(wordWrap);
    return field;
}

QStackedWidget* PanelViewBuilder::tabView(QWidget* parent, const char* name,
                                          std::initializer_list<const char*> items) const {
    // A CurrentPageStack, so the view's height follows the page it shows.
    auto* view = make<CurrentPageStack>(parent, name);
    for (const char* item : items) {
        auto* page = make<QWidget>(view, item);
        // Each page gets a vertical layout, so callers can add controls through page->layout().
        new QVBoxLayout(page);
        view->addWidget(page);
    }
    return view;
}
