#pragma once

#include <QApplication>
#include <memory>

// One QApplication for the widget tests of a test process.
inline QApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "quor-tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}
