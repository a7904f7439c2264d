#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Runs tests/peers/service_standin.py on a free loopback port for one test: the build's shared
// test CA and server certificate (made once a day), a reply script and a record of every
// request. The process ends when the fixture goes.
class ServiceStandIn {
public:
    enum class Transport { Tls, Plain };

    explicit ServiceStandIn(Transport transport = Transport::Tls);
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // Makes the certificates, starts the server and waits (bounded) until it listens.
    bool start(QString* error = nullptr);
    void stop();

    int port() const { return port_; }
    // "127.0.0.1:<port>", the form the host settings take.
    QString authority() const;
    QString baseUrl() const;
    // The school's web sign-on page (see the script's documentation for the flow).
    QString signOnUrl() const;
    // The REST interface's base address ("<base>/rest/").
    QString restBaseUrl() const;
    // The test CA that signed the server certificate (empty for plain http).
    QString caFile() const;

    // Replaces the whole reply script (see the script's documentation for the keys).
    void setScript(const QJsonObject& script);
    // Sets the reply plan of one operation (an object, or a list used one per request).
    void setReply(const QString& operation, const QJsonValue& plan);

    // Every request received so far, oldest first, as recorded.
    QList<QJsonObject> requests() const;
    QList<QJsonObject> requestsFor(const QString& operation) const;
    // Serves this thread's events (so the client's own requests go on) until at least count
    // requests were recorded; false when the time ran out.
    bool waitForRequests(int count, int timeoutMs = 15000) const;
    // The value of a recorded request's header (first match, name case-insensitive); a null
    // text when the header was not sent.
    static QString header(const QJsonObject& request, const QString& name);

    // Points the client at this stand-in through its settings: every environment's service
    // host, the print servers' SOAP port, the DEV port and the tests' permission for plain http
    // (plain transport), the REST base address and the CA file. The REST client credentials the
    // stand-in accepts are the client's own at start().
    void configureClient() const;

    static QString scriptPath();

private:
    void writeScript() const;

    Transport transport_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QJsonObject script_;
    int port_ = 0;
    QString certs_;
};
