#pragma once

#include <QByteArray>
#include <QString>
#include <cups/ppd.h>
#include <optional>

// Texts read from a PPD are UTF-8; one that is not valid UTF-8 has no value.
class PpdText {
public:
    static std::optional<QString> decode(const char* text);
    // The value of the attribute named exactly `keyword`. The library matches names without
    // regard to case, so a user's stored values would otherwise be found under another
    // user's name that differs only in case ("PosAdjAnn" for "ann").
    static std::optional<QString> exactAttribute(ppd_file_t* ppd, const QByteArray& keyword);
};
