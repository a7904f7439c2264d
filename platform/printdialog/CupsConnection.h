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
    // Options the print system could not carry to the filter as given are refused before
    // anything is sent (see optionsFault).
    int printFile(const QString& queue, const QString& file, const QString& title,
                  const QList<QPair<QString, QString>>& options, QString* error) const;
    // Why the print system could not carry these job options to the printer's filter as they
    // are, or the empty text: a name that is empty or holds a blank, '=', a control or non-ASCII
    // character (the filter splits its options text there); a value holding a NUL (it would be
    // cut there), starting with "{" (libcups reads it as a collection and drops it) or longer
    // than one IPP value holds; options that together overflow the one argument the print
    // system hands every filter (the job would stop after being accepted).
    static QString optionsFault(const QList<QPair<QString, QString>>& options);

    // The most bytes of one IPP value.
    static constexpr qsizetype kMaxValueBytes = 32767;
    // The options text the filter gets is one program argument, which Linux limits to 128 KiB;
    // the print system adds its own job attributes to it.
    static constexpr qsizetype kMaxOptionsText = 96 * 1024;
    // The server as connected to, "host:port" or the socket path.
    QString server() const { return server_; }

private:
    struct Closer {
        void operator()(http_t* http) const { httpClose(http); }
    };
    std::unique_ptr<http_t, Closer> http_;
    QString server_;
};
