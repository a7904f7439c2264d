#pragma once

#include <QString>
#include <optional>

// Texts read from a PPD are UTF-8; one that is not valid UTF-8 has no value.
class PpdText {
public:
    static std::optional<QString> decode(const char* text);
};
