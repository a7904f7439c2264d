#pragma once

#include <QString>

#include <initializer_list>

class PluginBundle;
class QLabel;
class QStackedWidget;
class QWidget;

// Builds a panel's interface in code: every control is named after its outlet and every
// caption comes from the bundle's localized strings, with the English text as fallback.
class PanelViewBuilder {
public:
    explicit PanelViewBuilder(const PluginBundle& bundle) : bundle_(bundle) {}

    const PluginBundle& bundle() const { return bundle_; }

    QString text(const char* key, const char* english) const;

    template <typename T> T* make(QWidget* parent, const char* name) const {
        auto* widget = new T(parent);
        if (name != nullptr) {
            widget->setObjectName(QLatin1String(name));
        }
        return widget;
    }

    // A caption field named `name`, its text looked up under the same key.
    QLabel* label(QWidget* parent, const char* name, const char* english,
                  bool wordWrap = false) const;

    // A tab view without tabs: one page per item name, switched by the panel, as tall as the
    // page it shows.
    QStackedWidget* tabView(QWidget* parent, const char* name,
                            std::initializer_list<const char*> items) const;

private:
    const PluginBundle& bundle_;
};
