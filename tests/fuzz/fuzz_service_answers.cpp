// The REST interface's answers and the web sign-on's values as the client reads them, and the
// SOAP replies' charset decoding. The first byte picks the reader; the rest is its input.
// 0: a token answer; 1: the school list (first line the search text, the rest the answer);
// 2: the account balance; 3: the ready list; 4: a SOAP reply's text (first line the
// Content-Type, the rest the body); 5: a sign-on query, raw and built from a cookie and an
// e-mail (NUL-separated); 6: a sign-on page read (NUL-separated address, sign-on address,
// e-mail, cookie; a last byte tells which elements the page had).
#include "client/service/PanelAnswers.h"
#include "client/service/SharedUtil.h"
#include "client/service/WebSignOnValues.h"
#include "client/session/SchoolListModel.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/SoapRequest.h"

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void readToken(const QByteArray& body) {
    const ScopedTrace trace("fuzz", "token");
    SerialRequestQueue::Answer answer;
    answer.status = 200;
    answer.body = body;
    const std::optional<QVariantMap> token = SharedUtil::instance().tokenAnswer(answer, trace);
    if (token) {
        const QVariant accessToken = token->value(QStringLiteral("access_token"));
        require(accessToken.typeId() == QMetaType::QString && !accessToken.toString().isEmpty());
        // The token goes into every later request's header as it stands.
        const QString text = accessToken.toString();
        require(text.size() <= 4096);
        for (const QChar c : text) {
            require(c.unicode() >= 0x21 && c.unicode() <= 0x7e);
        }
    }
    answer.status = 401;
    require(!SharedUtil::instance().tokenAnswer(answer, trace));
}

QString firstLetterOf(const QString& name) {
    return name.left(name.size() > 1 && name.at(0).isHighSurrogate() ? 2 : 1);
}

void readSchools(const QByteArray& input) {
    const qsizetype lineEnd = input.indexOf('\n');
    const QString search = QString::fromUtf8(lineEnd < 0 ? QByteArray() : input.left(lineEnd));
    const QJsonDocument answer = QJsonDocument::fromJson(input.mid(lineEnd + 1));
    const QList<SchoolRow> listed = SchoolListModel::iterateSchools(answer.array());
    for (const SchoolRow& row : listed) {
        if (SchoolListModel::isHeader(row)) {
            require(row.value(QStringLiteral("schoolDesc")).size() <= 2);
        } else {
            // Only the schools the service lists as visible are taken.
            require(row.value(QStringLiteral("visible")) == QLatin1String("1"));
        }
    }
    const QList<SchoolRow> full = SchoolListModel::sortSchoolArray(listed);
    require(full.size() == listed.size());
    require(SchoolListModel::sortSchooList(full, QString()) == full);

    if (search.isEmpty()) {
        return;
    }
    const QList<SchoolRow> found = SchoolListModel::sortSchooList(full, search);
    QSet<QString> letters;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const SchoolRow& row = found.at(i);
        const QString name = row.value(QStringLiteral("schoolDesc"));
        if (SchoolListModel::isHeader(row)) {
            // A header stands once per letter, right before a school of its letter.
            require(!letters.contains(name));
            letters.insert(name);
            require(i + 1 < found.size() && !SchoolListModel::isHeader(found.at(i + 1)) &&
                    firstLetterOf(found.at(i + 1).value(QStringLiteral("schoolDesc"))) == name);
            continue;
        }
        require(name.size() > 1 && name.toLower().contains(search.toLower()));
        require(full.size() > 500 || full.contains(row));
    }
}

void readBalance(const QByteArray& body) {
    const PanelAnswers::Balance balance = PanelAnswers::balanceOf(QJsonDocument::fromJson(body));
    // Only a balance of zero is hidden; a shown one that is no number reads 0.00.
    require(balance.shown || balance.amount == 0.0);
}

void readReadyList(const QByteArray& body) {
    const QJsonDocument answer = QJsonDocument::fromJson(body);
    const std::optional<QVariantList> files = PanelAnswers::readyFiles(answer);
    if (!files) {
        return;
    }
    const QList<QVariantMap> rows = PanelAnswers::readyRows(*files);
    require(rows.size() == files->size());
    for (const QVariantMap& row : rows) {
        require(row.size() == 12);
        const QString duplex = row.value(QStringLiteral("duplex")).toString();
        require(duplex == QLatin1String("duplex") || duplex == QLatin1String("noDuplex"));
        const QString color = row.value(QStringLiteral("color")).toString();
        require(color == QLatin1String("color") || color == QLatin1String("bw"));
        const QString fileColor = row.value(QStringLiteral("file_color")).toString();
        require(fileColor.isEmpty() || fileColor == QLatin1String("duplex"));
    }
}

void decodeSoapReply(const QByteArray& input) {
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    const QByteArray body = input.mid(lineEnd + 1);
    const QString text = SoapRequest::decodedText(body, contentType);
    // Without a charset and without a declaration the reply is UTF-8.
    if (!contentType.toLower().contains("charset") &&
        !body.left(256).toLower().contains("encoding")) {
        require(text == QString::fromUtf8(body));
    }
    // What names UTF-8 decodes as UTF-8 (a byte-order mark aside; bytes that are no UTF-8 may
    // be replaced differently, but are replaced).
    if (QString::fromUtf8(body).toUtf8() != body) {
        return;
    }
    const auto withoutMark = [](QString decoded) {
        if (decoded.startsWith(QChar(0xFEFF))) {
            decoded.remove(0, 1);
        }
        return decoded;
    };
    require(withoutMark(SoapRequest::decodedText(body, "text/xml; charset=utf-8")) ==
            withoutMark(QString::fromUtf8(body)));
}

void readSignOnQuery(const QByteArray& input) {
    SharedUtil::shibbolethUser(QString::fromUtf8(input));
    const std::vector<std::string> parts = nulFields(input.toStdString(), 2);
    const QString cookie = QString::fromStdString(parts[0]);
    const QString email = QString::fromStdString(parts[1]);
    const QString query = QStringLiteral("u-cookie=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(cookie)) +
                          QStringLiteral("&u-email=") + email;
    const std::optional<QVariantMap> user = SharedUtil::shibbolethUser(query);
    require(user.has_value());
    require(user->value(QStringLiteral("username")).toString() == email);
    require(user->value(QStringLiteral("password")).toString() == cookie);
}

void readSignOnPage(const QByteArray& input) {
    const std::vector<std::string> parts = nulFields(input.toStdString(), 5);
    const QString href = QString::fromStdString(parts[0]);
    const QUrl signOn(QString::fromStdString(parts[1]));
    const int elements = parts[4].empty() ? 3 : parts[4][0] & 3;
    QVariantMap page{{QStringLiteral("href"), href}};
    if (elements & 1) {
        page.insert(QStringLiteral("email"), QString::fromStdString(parts[2]));
    }
    if (elements & 2) {
        page.insert(QStringLiteral("cookie"), QString::fromStdString(parts[3]));
    }
    const std::optional<WebSignOnValues::Values> values = WebSignOnValues::read(page, signOn);
    if (!values) {
        return;
    }
    // Values come only from a page with an e-mail, over https, of the sign-on address's host.
    const QUrl pageUrl(href);
    require(elements & 1);
    require(pageUrl.scheme() == QLatin1String("https") &&
            signOn.scheme() == QLatin1String("https"));
    require(!signOn.host().isEmpty() &&
            pageUrl.host().compare(signOn.host(), Qt::CaseInsensitive) == 0);
    require(pageUrl.port(443) == signOn.port(443));
    require(values->email == values->email.trimmed() &&
            values->session == values->session.trimmed());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A set zone spares each local time a look at the zone file.
    qputenv("TZ", "UTC");
    useFuzzFolderAsHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static void (*const readers[])(const QByteArray&) = {
        readToken,       readSchools,     readBalance,   readReadyList,
        decodeSoapReply, readSignOnQuery, readSignOnPage};
    runPickedReader(data, size, readers);
    return 0;
}
