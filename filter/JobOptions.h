#pragma once

#include "filter/Utility.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
// The queue's PPD as the print library reads it.
using PpdHandle = std::unique_ptr<ppd_file_t, PpdCloser>;

// The job options, split into name/value pairs by the print library's option parser. Every
// lookup goes through the parsed pairs, never through the raw options text.
class JobOptions {
public:
    explicit JobOptions(const char* text);
    ~JobOptions();
    JobOptions(const JobOptions&) = delete;
    JobOptions& operator=(const JobOptions&) = delete;

    // The value of the first option whose name equals name ignoring case.
    OptionalText value(std::string_view name) const;
    bool has(std::string_view name) const { return value(name).has_value(); }
    // Whether the option is present with exactly this value.
    bool is(std::string_view name, std::string_view expected) const;
    // The value of the option named exactly name. The print system's queue policy keeps a secret
    // option from other users only under its exact name, so a secret is read under no other
    // spelling; the names of options spelled otherwise go to otherSpellings.
    OptionalText exactValue(std::string_view name,
                            std::vector<std::string>* otherSpellings = nullptr) const;

    // Each time the option is given in the options text, under any spelling, in the order given.
    // The print library's parser keeps one option per name whatever its case (the first
    // spelling with the last value), so the parsed options alone hide a second spelling and
    // the value it had.
    struct Occurrence {
        std::string spelling;
        std::string value;
    };
    std::vector<Occurrence> occurrences(std::string_view name) const;

    int count() const { return count_; }
    const cups_option_t* options() const { return options_; }

private:
    std::string text_;
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

OptionalText getCupsOptionValue(const cups_option_t* options, int count, std::string_view name);
// The marked choice of a PPD option; the filter marks only the PPD's own defaults, so this is
// the default choice the PPD declares.
OptionalText getMarkedChoiceStr(ppd_file_t* ppd, const char* keyword);
// The value of the PPD attribute whose keyword is exactly name (any specifier), or nothing.
OptionalText getPpdAttributeValue(ppd_file_t* ppd, const std::string& name);
// The keyword of a PPD attribute that equals name ignoring case but is spelled otherwise, or
// nothing. The print system replaces a PPD attribute from a "PPD:" line without regard to case,
// so writing name would remove that attribute.
OptionalText getPpdAttributeCaseTwin(ppd_file_t* ppd, const std::string& name);
