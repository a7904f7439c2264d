#include "filter/JobOptions.h"

#include <strings.h>

JobOptions::JobOptions(const char* text) {
    if (text != nullptr) {
        count_ = cupsParseOptions(text, 0, &options_);
    }
}

JobOptions::~JobOptions() {
    cupsFreeOptions(count_, options_);
}

OptionalText JobOptions::value(std::string_view name) const {
    return getCupsOptionValue(options_, count_, name);
}

bool JobOptions::is(std::string_view name, std::string_view expected) const {
    const OptionalText found = value(name);
    return found && *found == expected;
}

OptionalText JobOptions::exactValue(std::string_view name,
                                    std::vector<std::string>* otherSpellings) const {
    OptionalText found;
    for (int i = 0; i < count_; ++i) {
        if (options_[i].name == nullptr) {
            continue;
        }
        const std::string_view optionName(options_[i].name);
        if (optionName == name) {
            if (!found) {
                found = std::string(options_[i].value != nullptr ? options_[i].value : "");
            }
        } else if (otherSpellings != nullptr && optionName.size() == name.size() &&
                   strncasecmp(options_[i].name, std::string(name).c_str(), name.size()) == 0) {
            otherSpellings->emplace_back(optionName);
        }
    }
    return found;
}

OptionalText getCupsOptionValue(const cups_option_t* options, int count, std::string_view name) {
    if (options == nullptr || count <= 0) {
        return std::nullopt;
    }
    const std::string wanted(name);
    for (int i = 0; i < count; ++i) {
        if (options[i].name != nullptr && strcasecmp(options[i].name, wanted.c_str()) == 0) {
            return std::string(options[i].value != nullptr ? options[i].value : "");
        }
    }
    return std::nullopt;
}

OptionalText getMarkedChoiceStr(ppd_file_t* ppd, const char* keyword) {
    if (ppd == nullptr || keyword == nullptr || ppdFindOption(ppd, keyword) == nullptr) {
        return std::nullopt;
    }
    const ppd_choice_t* choice = ppdFindMarkedChoice(ppd, keyword);
    if (choice == nullptr) {
        return std::nullopt;
    }
    return std::string(choice->choice);
}

OptionalText getPpdAttributeValue(ppd_file_t* ppd, const std::string& name) {
    if (ppd == nullptr) {
        return std::nullopt;
    }
    // The print library finds keywords regardless of case; per-user keys end in a user name,
    // and "UADataAlice" is not alice's.
    for (const ppd_attr_t* attr = ppdFindAttr(ppd, name.c_str(), nullptr); attr != nullptr;
         attr = ppdFindNextAttr(ppd, name.c_str(), nullptr)) {
        if (name == attr->name) {
            return attr->value != nullptr ? OptionalText(attr->value) : std::nullopt;
        }
    }
    return std::nullopt;
}

OptionalText getPpdAttributeCaseTwin(ppd_file_t* ppd, const std::string& name) {
    if (ppd == nullptr) {
        return std::nullopt;
    }
    for (const ppd_attr_t* attr = ppdFindAttr(ppd, name.c_str(), nullptr); attr != nullptr;
         attr = ppdFindNextAttr(ppd, name.c_str(), nullptr)) {
        if (name != attr->name) {
            return std::string(attr->name);
        }
    }
    return std::nullopt;
}
