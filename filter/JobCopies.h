#pragma once

#include "filter/DocumentHead.h"
#include "filter/JobOptions.h"
#include "filter/Utility.h"

#include <optional>

// How the copies a job asks for (argument 4) are made: exactly once, by the first that makes
// them. The decision comes from what the print system did to the document (its mark at the
// head, see DocumentHead), never from how the PPD names the filter; every job's copies are
// decided by decide(), before anything of the job is written.
class JobCopies {
public:
    enum class Failure {
        None,
        // The header comments do not end within what the filter holds (DocumentHead::kReadLimit).
        HeaderTooLong,
        ReadFailed,
        Cancelled,
    };

    struct Decision {
        // The document's head, read before the job header; written ahead of the rest of the
        // document. Nothing when the job's copies need no look at it.
        std::optional<DocumentHead> head;
        // The QTY of the rotate-sort lines.
        OptionalText rotateQuantity;
        // The copies the job header asks of the printer (nothing before the filter made them),
        // and whether as sets (collated) or as copies of each page.
        std::optional<int> printerCopies;
        bool collated = false;
        // Why the head could not be read as far as the decision needs; the job must then stop
        // before anything of it is written, as the copies it would ask for may be a second
        // round.
        Failure failure = Failure::None;
        int readError = 0;
    };

    // Decides the copies of a job whose document is read from fd (readDocument: the job writes
    // the document anywhere). requested is argument 4; rotate says the job asks for rotate sort.
    // The job log hears what was decided ("INFO:" lines).
    static Decision decide(int fd, bool readDocument, const JobOptions& options, ppd_file_t* ppd,
                           const OptionalText& requested, bool rotate);

    // Whether copies asked of the printer are collated: the job's own choice ("collate", which
    // is also the PPD's "Collate", the dialog's collate key, "multiple-document-handling"; any
    // of them asking for sets wins), else the queue's "Collate" default.
    static bool collated(const JobOptions& options, ppd_file_t* ppd);
};
