#include "filter/JobCopies.h"

#include "filter/JobCancel.h"
#include "filter/ValueChecks.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

// The copies asked for as a number of more than one, or nothing.
std::optional<int> extraCopies(const OptionalText& requested) {
    if (!requested || !ValueChecks::isDigits(*requested)) {
        return std::nullopt;
    }
    int count = 0;
    const auto [end, error] =
        std::from_chars(requested->data(), requested->data() + requested->size(), count);
    if (error != std::errc() || end != requested->data() + requested->size() || count < 2) {
        return std::nullopt;
    }
    return count;
}

// The copies a rotate-sort job asks the printer for. A stream that already holds every copy
// asks for 1, so the printer cannot rotate between sets; a stream of one set that asks for n
// copies is made to ask for one, and the printer makes the n copies itself, rotating them.
// Copies nothing before the filter made (no mark) are the printer's: argument 4.
OptionalText rotateSortCopies(DocumentHead& head, std::optional<int> marked,
                              const OptionalText& requested) {
    if (!marked) {
        if (requested && ValueChecks::isDigits(*requested) && *requested != "1") {
            std::fprintf(stderr,
                         "INFO: rotate sort: nothing before the filter made the copies; the "
                         "printer makes all %s, rotating them\n",
                         requested->c_str());
        }
        return requested;
    }
    if (*marked == 1) {
        if (requested && ValueChecks::isDigits(*requested) && *requested != "1") {
            std::fputs("INFO: rotate sort: the print system made every copy itself (the queue's "
                       "PPD offers no Collate option), so the printer gets them as one set\n",
                       stderr);
        }
        return std::string("1");
    }
    if (head.askForOneCopy()) {
        std::fprintf(stderr,
                     "INFO: rotate sort: the printer makes all %d copies of the one set it gets, "
                     "rotating them\n",
                     *marked);
        return std::to_string(*marked);
    }
    std::fputs("INFO: rotate sort: the document's request for its copies was not found; the "
               "printer makes them without rotating them\n",
               stderr);
    return std::string("1");
}

// A yes/no choice as the print system passes it on ("true"/"false"; a PPD's "True"/"False").
std::optional<bool> choice(const OptionalText& value) {
    if (value && strcasecmp(value->c_str(), "true") == 0) {
        return true;
    }
    if (value && strcasecmp(value->c_str(), "false") == 0) {
        return false;
    }
    return std::nullopt;
}

} // namespace

bool JobCopies::collated(const JobOptions& options, ppd_file_t* ppd) {
    std::vector<bool> chosen;
    for (const char* key : {"collate", "com.apple.print.PrintSettings.PMCopyCollate..b."}) {
        if (const std::optional<bool> value = choice(options.value(key))) {
            chosen.push_back(*value);
        }
    }
    // Every way of handling documents but one keeps each set together.
    if (const OptionalText handling = options.value("multiple-document-handling")) {
        if (*handling == "separate-documents-uncollated-copies") {
            chosen.push_back(false);
        } else if (*handling == "separate-documents-collated-copies" ||
                   *handling == "single-document" || *handling == "single-document-new-sheet") {
            chosen.push_back(true);
        }
    }
    if (!chosen.empty()) {
        for (const bool sets : chosen) {
            if (sets) {
                return true;
            }
        }
        return false;
    }
    const OptionalText queueDefault = getMarkedChoiceStr(ppd, "Collate");
    return queueDefault && *queueDefault == "True";
}

JobCopies::Decision JobCopies::decide(int fd, bool readDocument, const JobOptions& options,
                                      ppd_file_t* ppd, const OptionalText& requested, bool rotate) {
    Decision decision;
    decision.rotateQuantity = requested;
    const std::optional<int> extra = extraCopies(requested);
    // A document sent as the print system's own PostScript reaches the filter straight: a mark
    // it carries is its own, left from an earlier print, and so is a request for copies, which
    // would multiply whatever this job asks for, one copy included.
    const char* contentType = std::getenv("CONTENT_TYPE");
    const bool straight = contentType != nullptr &&
                          std::string_view(contentType) == "application/vnd.cups-postscript";
    if (!readDocument || !(rotate || extra || straight)) {
        return decision;
    }
    DocumentHead& head = decision.head.emplace(fd);
    if (!head.headerRead()) {
        decision.failure = head.headerTooLong() ? Failure::HeaderTooLong
                           : head.readFailed()  ? Failure::ReadFailed
                                                : Failure::Cancelled;
        decision.readError = head.readError();
        return decision;
    }
    const std::optional<int> marked = straight ? std::nullopt : head.copiesMarked();
    if (rotate) {
        decision.rotateQuantity = rotateSortCopies(head, marked, requested);
    } else if (!marked) {
        decision.printerCopies = extra;
    }
    if (straight) {
        head.askForOneCopy();
    }
    if (head.readFailed()) {
        decision.failure = Failure::ReadFailed;
        decision.readError = head.readError();
        return decision;
    }
    if (decision.printerCopies) {
        decision.collated = collated(options, ppd);
        std::fprintf(stderr,
                     "INFO: nothing before the filter made the %d copies; the printer is asked "
                     "for them%s\n",
                     *decision.printerCopies, decision.collated ? ", collated" : "");
    }
    return decision;
}
