#pragma once

#include "platform/net/SoapObject.h"

#include <QString>

#include <memory>

// Message object: request of reportError. It defines the message's names, order and types; the
// client's calls write their parameters and read the raw replies directly.
class reportError : public SoapObject {
public:
    static std::shared_ptr<reportError> createWithNode(xmlNode* node);

    void initWithNode(xmlNode* node) override;
    QString serializeElements() const override;
    QString elementName() const override;

    qint32 fileId() const { return fileId_; }
    void setFileId(qint32 value) { fileId_ = value; }
    const QString& message() const { return message_; }
    void setMessage(QString value) { message_ = std::move(value); }
    const QString& reserved1() const { return reserved1_; }
    void setReserved1(QString value) { reserved1_ = std::move(value); }
    const QString& reserved2() const { return reserved2_; }
    void setReserved2(QString value) { reserved2_ = std::move(value); }

private:
    qint32 fileId_ = 0;
    QString message_;
    QString reserved1_;
    QString reserved2_;
};
