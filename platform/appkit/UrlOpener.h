#pragma once

#include <QUrl>

#include <functional>

// Opens a web page in the desktop's default browser. Tests install an opener that records the
// address instead.
class UrlOpener {
public:
    using Opener = std::function<bool(const QUrl&)>;
    // True when the desktop accepted the address.
    static bool open(const QUrl& url);
    // An empty function puts the desktop's opener back.
    static void setOpener(Opener opener);
};
