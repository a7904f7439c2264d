/*
 * Declares the generateID reply body, with a getter and a setter for each field. fileId starts at
 * 0, the two flags at false and the text fields empty, and that is what an object built without a
 * node serializes.
 */
#pragma once

#include "platform/net/SoapObject.h"

#include <QString>

#include <memory>

// Message object: content of the generateID reply. It defines the message's names, order and types;
// the client's calls write their parameters and read the raw replies directly.
class generateIdReply : public SoapObject {
public:
    // Returns nullptr for a null node; otherwise it returns the object filled by initWithNode.
    static std::shared_ptr<generateIdReply> createWithNode(xmlNode* node);

    void initWithNode(xmlNode* node) override;
    QString serializeElements() const override;
    QString elementName() const override;

    qint64 fileId() const { return fileId_; }
    void setFileId(qint64 value) { fileId_ = value; }
    const QString& message() const { return message_; }
    void setMessage(QString value) { message_ = std::move(value); }
    const QString& releaseCode() const { return releaseCode_; }
    void setReleaseCode(QString value) { releaseCode_ = std::move(value); }
    bool updateAvailable() const { return updateAvailable_; }
    void setUpdateAvailable(bool value) { updateAvailable_ = value; }
    bool valid() const { return valid_; }
    void setValid(bool value) { valid_ = value; }
    const QString& pSIPs() const { return pSIPs_; }
    void setPSIPs(QString value) { pSIPs_ = std::move(value); }
    const QString& pSSelectionLogic() const { return pSSelectionLogic_; }
    void setPSSelectionLogic(QString value) { pSSelectionLogic_ = std::move(value); }

private:
    qint64 fileId_ = 0;
    QString message_;
    QString releaseCode_;
    // updateAvailable and valid both default to false, so a reply object created directly starts
    // neither valid nor with an update available.
    bool updateAvailable_ = false;
    bool valid_ = false;
    QString pSIPs_;
    QString pSSelectionLogic_;
};
