#pragma once

#include "platform/net/SoapObject.h"

#include <QString>

#include <memory>

// Message object: reply of reportError. It defines the message's names, order and types; the
// client's calls write their parameters and read the raw replies directly.
class reportErrorResponse : public SoapObject {
public:
    static std::shared_ptr<reportErrorResponse> createWithNode(xmlNode* node);

    void initWithNode(xmlNode* node) override;
    QString serializeElements() const override;
    QString elementName() const override;

    bool _return() const { return _return_; }
    void set_return(bool value) { _return_ = value; }

private:
    bool _return_ = false;
};
