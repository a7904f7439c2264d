#pragma once

#include "filter/CopyFile.h"

#include <cstdio>

// The document's bytes, unchanged, to the printer stream and the copy file. Without a copy file
// the kernel moves them straight from the document to standard output, so the bytes never pass
// through the filter: into an output file through a relay pipe of 1 MiB, otherwise by
// copy_file_range, sendfile or splice, whichever the two ends allow. With a copy file, each
// 128 KiB read feeds both writes.
class DocumentCopy {
public:
    struct Result {
        bool readFailed = false;
        int readError = 0;
        bool writeFailed = false;
        int writeError = 0;
        // The print system asked the job to end (JobCancel) before the document did.
        bool cancelled = false;
    };

    // Copies from the document's current position to its end. Standard output's buffered bytes
    // are written first, so the stream keeps its order.
    static Result copy(std::FILE* document, bool printerFlag, CopyFile* copyFile);

    static constexpr std::size_t kBlockSize = 128 * 1024;
};
