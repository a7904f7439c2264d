#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

// One hit of the web measurement protocol as the client reports it: the fields in their fixed
// order, each value form-encoded, so that no value (a user or document name, an error text) can
// add or override a field.
class AnalyticsHit {
public:
    // The identifier of the client's analytics property.
    static QString trackingId();
    // The text the client writes for a value it does not have.
    static QString missingValue();

    // The collector's base address (scheme, host, port): the user default
    // "analyticsCollectorAddress", else $QUOR_ANALYTICS_COLLECTOR, else the built-in default.
    // The hits go to its "/collect" path.
    static QString collectorAddressKey();
    static QString defaultCollectorAddress();
    static QUrl collectUrl();

    // The values common to every hit, read afresh (the system's name and version may change
    // under a running client).
    struct Context {
        QString version;
        QString productName;
        QString productVersion;
    };
    static Context currentContext();

    static AnalyticsHit event(const Context& context, const QString& category,
                              const QString& action, const QString& screenName);
    static AnalyticsHit exception(const Context& context, const QString& description,
                                  const QString& fatal, const QString& screenName);
    static AnalyticsHit screenView(const Context& context, const QString& screenName);

    // The fields in order, values as given (after removing secrets).
    const QList<QPair<QString, QString>>& fields() const { return fields_; }
    // The request body: "name=value" joined by "&", values lossily made ASCII and then
    // form-encoded.
    QByteArray body() const;

    // application/x-www-form-urlencoded encoding of one value.
    static QByteArray formEncode(const QByteArray& bytes);
    // Characters outside ASCII become their unaccented letter where there is one, else "?".
    static QByteArray lossyAscii(const QString& text);
    // Every stored password, token and session value the process knows of; a hit never carries
    // any of them.
    static QStringList secretValues();
    static QString withoutSecrets(const QString& value, const QStringList& secrets);

private:
    static AnalyticsHit common(const Context& context, const QString& type,
                               const QString& screenName);
    void add(const QString& name, const QString& value);

    QList<QPair<QString, QString>> fields_;
    QStringList secrets_;
};
