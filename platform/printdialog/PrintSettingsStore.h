#pragma once

#include "platform/printdialog/PrintSettings.h"

#include <QList>
#include <QMap>
#include <QPair>

// The host's print settings: an ordered table of text keys and values.
class PrintSettingsStore : public PrintSettings {
public:
    int getValue(const QString& key, QString* value) const override;
    int setValue(const QString& key, const QString& value) override;

    QList<QPair<QString, QString>> entries() const override;

private:
    QMap<QString, QString> values_;
};
