#pragma once

#include "platform/net/SoapObject.h"

#include <QString>

#include <memory>

// Message object: request of loadPrintServersList. It defines the message's names, order and types;
// the client's calls write their parameters and read the raw replies directly.
class loadPrintServersList : public SoapObject {
public:
    static std::shared_ptr<loadPrintServersList> createWithNode(xmlNode* node);

    void initWithNode(xmlNode* node) override;
    QString serializeElements() const override;
    QString elementName() const override;

    const QString& credentials() const { return credentials_; }
    void setCredentials(QString value) { credentials_ = std::move(value); }

private:
    QString credentials_;
};
