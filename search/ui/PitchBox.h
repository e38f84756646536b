#pragma once

#include <QDoubleSpinBox>
#include <optional>

namespace velmora {

// The inches a pitch box's text says: digits with at most three decimals after a point or
// a comma, both read as the decimal separator (a pitch never needs a group separator, and
// "0,05" is what a user whose decimal separator is a comma types). None for a text that
// is no such number.
std::optional<double> pitchOfText(const QString& text);

// A minimum pitch box in inches, 0 to 999.999. A typed comma is a decimal separator, never
// a group separator; a keystroke or paste that makes the text no number is refused, and
// the box says why in its tooltip, shown at once. An empty text is the value 0.
class PitchBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit PitchBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;

    // Why the last refused text was refused; empty while the text is a number.
    QString refusal() const { return refusal_; }

private:
    void tellRefusal(const QString& text);

    QString refusal_;
};

} // namespace velmora
