#pragma once

#include "client/service/soap/messages/generateIdReply.h"
#include "platform/net/SoapObject.h"

#include <QString>

#include <memory>

// Message object: reply of generateID. It defines the message's names, order and types; the
// client's calls write their parameters and read the raw replies directly.
class generateIDResponse : public SoapObject {
public:
    static std::shared_ptr<generateIDResponse> createWithNode(xmlNode* node);

    void initWithNode(xmlNode* node) override;
    QString serializeElements() const override;
    QString elementName() const override;

    const std::shared_ptr<generateIdReply>& _return() const { return _return_; }
    void set_return(std::shared_ptr<generateIdReply> value) { _return_ = std::move(value); }

private:
    std::shared_ptr<generateIdReply> _return_;
};
