#pragma once

#include <QString>

// Digests of files on disk. A compressed copy of a job is checked against its recorded digest
// before it is uploaded again, so the digest runs over files of hundreds of megabytes: it goes
// through the crypto library's SHA-256, several times faster than a portable one.
class FileDigest {
public:
    // SHA-256 of the file's bytes in lower-case hex; empty when the file cannot be read whole.
    static QString sha256Hex(const QString& path);
};
