#include "platform/printdialog/CupsConnection.h"

#include "platform/printdialog/CupsOptionList.h"
#include "platform/printdialog/PdeTrace.h"

#include <QFile>

namespace {

// libcups sends an option it has no type for as a boolean when its value is "true" or "false"
// in any case, and the print system hands the filter "true" or "false": only a value already
// spelled so can go that way unchanged.
bool losesItsSpelling(const QString& value) {
    const bool readsAsBoolean = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    return readsAsBoolean && value != QLatin1String("true") && value != QLatin1String("false");
}

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

} // namespace

std::unique_ptr<CupsConnection> CupsConnection::connect(const QString& server, QString* error) {
    PDE_TRACE("CupsConnection", "connect");
    QString host = server.isEmpty() ? QString::fromUtf8(cupsServer()) : server;
    int port = ippPort();
    if (!host.startsWith(QLatin1Char('/'))) {
        // "host:port"; a bracketed IPv6 address keeps its colons.
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        const qsizetype bracket = host.lastIndexOf(QLatin1Char(']'));
        if (colon > 0 && colon > bracket) {
            bool ok = false;
            const int parsed = host.mid(colon + 1).toInt(&ok);
            if (!ok || parsed <= 0 || parsed > 65535) {
                if (error) {
                    *error = QStringLiteral("bad port in server \"%1\"").arg(server);
                }
                return nullptr;
            }
            port = parsed;
            host.truncate(colon);
        }
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
            host = host.mid(1, host.size() - 2);
        }
    }
    if (host.isEmpty()) {
        if (error) {
            *error = QStringLiteral("no print server given");
        }
        return nullptr;
    }
    const QByteArray hostBytes = host.toUtf8();
    http_t* http = httpConnect2(hostBytes.constData(), port, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    if (!http) {
        if (error) {
            *error = QStringLiteral("cannot connect to print server %1: %2")
                         .arg(server.isEmpty() ? host : server,
                              QString::fromUtf8(cupsLastErrorString()));
        }
        return nullptr;
    }
    auto connection = std::make_unique<CupsConnection>();
    connection->http_.reset(http);
    connection->server_ =
        host.startsWith(QLatin1Char('/')) ? host : QStringLiteral("%1:%2").arg(host).arg(port);
    // libcups treats a connection to any other server than cupsServer() as one straight to the
    // printer and then addresses jobs to the queue's device URI; name this one the scheduler.
    cupsSetServer(connection->server_.toUtf8().constData());
    return connection;
}

QString CupsConnection::optionsFault(const QList<QPair<QString, QString>>& options) {
    qsizetype text = 0;
    for (const auto& [name, value] : options) {
        const QByteArray nameBytes = name.toUtf8();
        if (nameBytes.isEmpty()) {
            return QStringLiteral("a job option has no name");
        }
        for (const char c : nameBytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= 0x20 || byte >= 0x7F || c == '=') {
                return QStringLiteral("the job option name \"%1\" holds a blank, '=', a control "
                                      "or a non-ASCII character")
                    .arg(name);
            }
        }
        if (value.contains(QChar(u'\0'))) {
            return QStringLiteral("the value of the job option \"%1\" holds a NUL character")
                .arg(name);
        }
        if (value.startsWith(QLatin1Char('{'))) {
            return QStringLiteral("the value of the job option \"%1\" starts with \"{\", which "
                                  "the print library would take for a collection")
                .arg(name);
        }
        const QByteArray valueBytes = value.toUtf8();
        if (valueBytes.size() > kMaxValueBytes) {
            return QStringLiteral("the value of the job option \"%1\" is %2 bytes; the print "
                                  "system takes at most %3")
                .arg(name)
                .arg(valueBytes.size())
                .arg(kMaxValueBytes);
        }
        // "name=value " as the print system writes it, a backslash before each blank, quote or
        // backslash.
        text += nameBytes.size() + valueBytes.size() + 2;
        for (const char c : valueBytes) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\\' || c == '\'' || c == '"') {
                ++text;
            }
        }
    }
    if (text > kMaxOptionsText) {
        return QStringLiteral("the %1 job options come to %2 bytes; the print system hands the "
                              "printer's filter at most %3")
            .arg(options.size())
            .arg(text)
            .arg(kMaxOptionsText);
    }
    return {};
}

int CupsConnection::printFile(const QString& queue, const QString& file, const QString& title,
                              const QList<QPair<QString, QString>>& options, QString* error) const {
    PDE_TRACE("CupsConnection", "printFile");
    if (const QString fault = optionsFault(options); !fault.isEmpty()) {
        if (error) {
            *error = QStringLiteral("job not sent to queue %1: %2").arg(queue, fault);
        }
        return 0;
    }
    CupsOptionList encoded;
    QList<QPair<QByteArray, QByteArray>> texts;
    for (const auto& [name, value] : options) {
        if (losesItsSpelling(value)) {
            texts.append({name.toUtf8(), value.toUtf8()});
        } else {
            encoded.add(name, value);
        }
    }
    const QByteArray queueName = queue.toUtf8();
    char uri[HTTP_MAX_URI] = "";
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queueName.constData());
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 title.toUtf8().constData());
    cupsEncodeOptions2(request, encoded.count(), encoded.options(), IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, encoded.count(), encoded.options(), IPP_TAG_JOB);
    for (const auto& [name, value] : texts) {
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_NAME, name.constData(), nullptr,
                     value.constData());
    }
    cupsEncodeOptions2(request, encoded.count(), encoded.options(), IPP_TAG_SUBSCRIPTION);
    const QByteArray resource = "/printers/" + queueName;
    const QByteArray path = QFile::encodeName(file);
    // cupsDoFileRequest frees the request.
    const std::unique_ptr<ipp_t, IppDeleter> response(
        cupsDoFileRequest(http_.get(), request, resource.constData(), path.constData()));
    ipp_attribute_t* jobId =
        response ? ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING || !jobId || ippGetInteger(jobId, 0) <= 0) {
        if (error) {
            *error = QStringLiteral("queue %1 did not take the job: %2")
                         .arg(queue, QString::fromUtf8(cupsLastErrorString()));
        }
        return 0;
    }
    return ippGetInteger(jobId, 0);
}
