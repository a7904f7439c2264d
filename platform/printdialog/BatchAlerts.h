#pragma once

#include <QObject>
#include <QStringList>

// A run without a person (pde-host --batch) has no one to answer a panel's alert, which would
// wait for ever. While it lives, every dialog that opens is read (title, text, informative
// text) and closed as dismissed, so the panel goes on as if the person had pressed its default
// button; the texts are kept for the caller to report.
class BatchAlerts : public QObject {
public:
    BatchAlerts();
    ~BatchAlerts() override;

    // "title: text informative text" of each dialog closed, in order.
    const QStringList& closed() const { return closed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList closed_;
};
