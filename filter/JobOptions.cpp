#include "filter/JobOptions.h"

#include <strings.h>

namespace {

// A name no job option has, put where an option may start.
constexpr std::string_view kProbe = "zepps.option-start";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether the print library's parser, having read text, starts a new option after it (and not
// inside a quoted or escaped value): the probe then comes out as an option of its own.
bool startsOption(std::string_view text) {
    const std::string probed = std::string(text) + std::string(kProbe) + "=1";
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(probed.c_str(), 0, &options);
    const char* value = cupsGetOption(std::string(kProbe).c_str(), count, options);
    const bool starts = value != nullptr && std::string_view(value) == "1";
    cupsFreeOptions(count, options);
    return starts;
}

} // namespace

JobOptions::JobOptions(const char* text) {
    if (text != nullptr) {
        text_ = text;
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
    for (const Occurrence& occurrence : occurrences(name)) {
        if (occurrence.spelling == name) {
            if (!found) {
                found = occurrence.value;
            }
        } else if (otherSpellings != nullptr) {
            otherSpellings->push_back(occurrence.spelling);
        }
    }
    return found;
}

std::vector<JobOptions::Occurrence> JobOptions::occurrences(std::string_view name) const {
    std::vector<Occurrence> found;
    if (name.empty()) {
        return found;
    }
    const std::string_view text(text_);
    // Where the name may start an option: after a blank, followed by its value or another blank,
    // and where the parser starts an option indeed.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
        const std::size_t after = at + name.size();
        if ((at > 0 && !isBlank(text[at - 1])) ||
            strncasecmp(text.data() + at, name.data(), name.size()) != 0 ||
            (after < text.size() && text[after] != '=' && !isBlank(text[after])) ||
            !startsOption(text.substr(0, at))) {
            continue;
        }
        starts.push_back(at);
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Read up to where the option is given next, the parser holds this value for it.
        const std::size_t cut = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const JobOptions upToNext(std::string(text.substr(0, cut)).c_str());
        found.push_back(
            {std::string(text.substr(starts[i], name.size())), upToNext.value(name).value_or("")});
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
