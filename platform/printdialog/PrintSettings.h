#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The dialog's print settings: text values under text keys. Values written here travel with
// the job as job options. Abstract so that a plug-in module needs only this header.
class PrintSettings {
public:
    static constexpr int kNoErr = 0;
    static constexpr int kParamErr = -50;
    // The status answered for a key that has no value.
    static constexpr int kPMKeyNotFound = -9589;

    virtual ~PrintSettings() = default;

    // kNoErr and the value, kPMKeyNotFound when the key has none, kParamErr for an empty key
    // or a null output.
    virtual int getValue(const QString& key, QString* value) const = 0;
    // kNoErr when stored, kParamErr for an empty key.
    virtual int setValue(const QString& key, const QString& value) = 0;
    // Every key and value, in key order: what a copy of these settings holds.
    virtual QList<QPair<QString, QString>> entries() const = 0;
};
