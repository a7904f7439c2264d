#pragma once

#include <QString>
#include <cups/cups.h>
#include <memory>

// An open connection to a print server: "host", "host:port", "[v6]:port" or the path of a local
// socket. The empty text means the server the print library is set up for.
class CupsConnection {
public:
    static std::unique_ptr<CupsConnection> connect(const QString& server, QString* error);

    http_t* get() const { return http_.get(); }
    // The server as connected to, "host:port" or the socket path.
    QString server() const { return server_; }

private:
    struct Closer {
        void operator()(http_t* http) const { httpClose(http); }
    };
    std::unique_ptr<http_t, Closer> http_;
    QString server_;
};
