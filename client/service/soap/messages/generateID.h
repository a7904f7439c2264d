/*
 * Declares the generateID request, with a getter and a setter for each field. Text setters take
 * their argument by value and move it in. isLab starts false, and every text field starts empty.
 */
#pragma once

#include "platform/net/SoapObject.h"

#include <QString>

#include <memory>

// Message object: request of generateID. It defines the message's names, order and types; the
// client's calls write their parameters and read the raw replies directly.
class generateID : public SoapObject {
public:
    // Returns nullptr for a null node.
    static std::shared_ptr<generateID> createWithNode(xmlNode* node);

    void initWithNode(xmlNode* node) override;
    QString serializeElements() const override;
    QString elementName() const override;

    const QString& username() const { return username_; }
    void setUsername(QString value) { username_ = std::move(value); }
    const QString& password() const { return password_; }
    void setPassword(QString value) { password_ = std::move(value); }
    const QString& version() const { return version_; }
    void setVersion(QString value) { version_ = std::move(value); }
    const QString& locationID() const { return locationID_; }
    void setLocationID(QString value) { locationID_ = std::move(value); }
    const QString& sublocationID() const { return sublocationID_; }
    void setSublocationID(QString value) { sublocationID_ = std::move(value); }
    bool isLab() const { return isLab_; }
    void setIsLab(bool value) { isLab_ = value; }
    const QString& userOS() const { return userOS_; }
    void setUserOS(QString value) { userOS_ = std::move(value); }
    const QString& reserved1() const { return reserved1_; }
    void setReserved1(QString value) { reserved1_ = std::move(value); }
    const QString& reserved2() const { return reserved2_; }
    void setReserved2(QString value) { reserved2_ = std::move(value); }

private:
    // Fields are declared in the order initWithNode reads them and serializeElements writes them;
    // keeping all three in step makes an added field easy to check.
    QString username_;
    QString password_;
    QString version_;
    QString locationID_;
    QString sublocationID_;
    // Defaults to false, so a request built without setIsLab sends false.
    bool isLab_ = false;
    QString userOS_;
    QString reserved1_;
    QString reserved2_;
};
