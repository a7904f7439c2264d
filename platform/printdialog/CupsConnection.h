#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cups/cups.h>
#include <memory>

// An open connection to a print server: "host", "host:port", "[v6]:port" or the path of a local
// socket. The empty text means the server the print library is set up for.
class CupsConnection {
public:
    static std::unique_ptr<CupsConnection> connect(const QString& server, QString* error);

    http_t* get() const { return http_.get(); }

    // Prints the file on the queue with the job options (a "document-format" option names the
    // document's type); the job id, or 0 and the reason. Unlike libcups' own encoding, a value
    // that only reads as a boolean ("False", "TRUE") goes as the text it is, so a name the user
    // typed reaches the filter unchanged.
    int printFile(const QString& queue, const QString& file, const QString& title,
                  const QList<QPair<QString, QString>>& options, QString* error) const;
    // The server as connected to, "host:port" or the socket path.
    QString server() const { return server_; }

private:
    struct Closer {
        void operator()(http_t* http) const { httpClose(http); }
    };
    std::unique_ptr<http_t, Closer> http_;
    QString server_;
};
