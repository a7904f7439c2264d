#pragma once

#include <QString>
#include <cups/ppd.h>
#include <memory>

class CupsConnection;

// An opened PPD, closed when this object goes.
class PpdFile {
public:
    static std::unique_ptr<PpdFile> openFile(const QString& path, QString* error);
    // Fetches the queue's PPD from the server into a private temporary file, opens it and removes
    // the file again.
    static std::unique_ptr<PpdFile> openFromQueue(CupsConnection& connection, const QString& queue,
                                                  QString* error);
    // Queue names as the print system accepts them: printable, no blank, "/", "\\", "?", "'",
    // "\"" or "#", at most 127 bytes.
    static bool isValidQueueName(const QString& queue);

    ppd_file_t* get() const { return ppd_.get(); }

private:
    struct Closer {
        void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
    };
    std::unique_ptr<ppd_file_t, Closer> ppd_;
};
