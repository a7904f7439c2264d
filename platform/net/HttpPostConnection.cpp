/*
 * Starts an HTTP or HTTPS POST on the shared network thread and forwards its progress to the
 * delegate's optional callbacks: the status once headers carry one, each chunk of body as it is
 * read, then either finish or failure. The finished handler holds the returned connection until
 * the reply ends, then marks it finished and schedules the reply's deletion.
 */
#include "platform/net/HttpPostConnection.h"

#include "platform/net/NetworkThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

std::shared_ptr<HttpPostConnection> HttpPostConnection::start(const QUrl& url,
                                                              const Headers& headers,
                                                              const QByteArray& body,
                                                              Delegate delegate, int timeoutMs) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return nullptr;
    }
    std::shared_ptr<HttpPostConnection> connection(new HttpPostConnection());
    // The request is built and posted inside the queued task, which receives the manager; when run
    // does not queue it, null is returned and no delegate callback ever comes.
    const bool queued =
        NetworkThread::shared().run([connection, url, headers, body, delegate = std::move(delegate),
                                     timeoutMs](QNetworkAccessManager& manager) {
            QNetworkRequest request(url);
            for (const auto& [name, value] : headers) {
                request.setRawHeader(name, value);
            }
            // Counts from the last transferred data, not from the start, so a slow but steady
            // transfer is not cut off.
            request.setTransferTimeout(timeoutMs);
            QNetworkReply* reply = manager.post(request, body);
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, delegate] {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (status.isValid() && delegate.didReceiveResponse) {
                    delegate.didReceiveResponse(status.toInt());
                }
            });
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, delegate] {
                const QByteArray data = reply->readAll();
                if (delegate.didReceiveData) {
                    delegate.didReceiveData(data);
                }
            });
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, delegate, connection] {
                // An HTTP answer of any status is a finished load; only a transfer that got no
                // answer at all is a failure.
                const bool answered =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
                if (answered) {
                    if (delegate.didFinishLoading) {
                        delegate.didFinishLoading();
                    }
                } else if (delegate.didFailWithError) {
                    delegate.didFailWithError(reply->errorString());
                }
                connection->finished_ = true;
                reply->deleteLater();
            });
        });
    return queued ? connection : nullptr;
}
