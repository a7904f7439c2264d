#pragma once

#include <QValidator>
#include <optional>

// Lets a text field hold only a whole number, with blanks around it, within an optional minimum
// and maximum (bounds included). The empty text is allowed while editing.
class OnlyIntegerValueFormatter : public QValidator {
    Q_OBJECT
public:
    explicit OnlyIntegerValueFormatter(QObject* parent = nullptr);

    void setMinimum(std::optional<qlonglong> minimum) { minimum_ = minimum; }
    void setMaximum(std::optional<qlonglong> maximum) { maximum_ = maximum; }
    std::optional<qlonglong> minimum() const { return minimum_; }
    std::optional<qlonglong> maximum() const { return maximum_; }

    bool isPartialStringValid(const QString& partialString) const;
    State validate(QString& input, int& pos) const override;

private:
    std::optional<qlonglong> minimum_;
    std::optional<qlonglong> maximum_;
};
