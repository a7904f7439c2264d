#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A drafted mail read back from its file: the header fields, the text and the attachments,
// decoded as a mail program would.
struct MailDraft {
    struct Part {
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray data;                      // decoded
        QString fileName;
    };

    bool valid = false;
    QByteArray raw;
    QByteArray headerBlock;
    QMap<QByteArray, QByteArray> headers; // names in lower case, values unfolded
    QString text;
    QList<Part> attachments;

    static MailDraft read(const QByteArray& raw);
    static MailDraft readFile(const QString& path);
    // An RFC 2047 header value decoded (plain values unchanged).
    static QString decodeHeader(const QByteArray& value);
    // The files handed to the mail program, in order: the values of its "--attach" arguments.
    static QStringList attachedPaths(const QStringList& mailProgramArguments);
    // Whether group and others have no access at all.
    static bool ownerOnly(const QString& path);
};
