#include "search/ui/PitchBox.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QToolTip>

namespace velmora {

namespace {

// Digits, then at most one separator and three decimals; blanks around are allowed.
const QRegularExpression pitchPattern(QStringLiteral(R"(^\s*(\d*)(?:[.,](\d*))?\s*$)"));
constexpr int pitchDecimals = 3;
constexpr double largestPitch = 999.999;

QString hintText() { return QStringLiteral("Type the pitch in inches, with a point or a comma: 0.05 or 0,05."); }

} // namespace

std::optional<double> pitchOfText(const QString& text)
{
    const QRegularExpressionMatch m = pitchPattern.match(text);
    if (!m.hasMatch() || m.captured(2).size() > pitchDecimals)
        return std::nullopt;
    const QString whole = m.captured(1);
    const QString fraction = m.captured(2);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(
        (whole.isEmpty() ? QStringLiteral("0") : whole) + QLatin1Char('.') + (fraction.isEmpty() ? QStringLiteral("0") : fraction),
        &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

PitchBox::PitchBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(pitchDecimals);
    setRange(0.0, largestPitch);
}

QValidator::State PitchBox::validate(QString& input, int& /*pos*/) const
{
    const QString text = input.trimmed();
    // On the way to a number: nothing yet, or a separator before its digits.
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(","))
        return QValidator::Intermediate;
    const std::optional<double> value = pitchOfText(text);
    if (!value || *value > largestPitch) {
        // The box asks validate() about every text it is to take; telling the user why
        // it does not take one is the box's own business, const only by Qt's signature.
        const_cast<PitchBox*>(this)->tellRefusal(text);
        return QValidator::Invalid;
    }
    if (!refusal_.isEmpty()) {
        auto* self = const_cast<PitchBox*>(this);
        self->refusal_.clear();
        self->setToolTip(QString());
    }
    return QValidator::Acceptable;
}

double PitchBox::valueFromText(const QString& text) const
{
    return pitchOfText(text).value_or(0.0);
}

void PitchBox::tellRefusal(const QString& text)
{
    refusal_ = QStringLiteral("\"%1\" is no pitch. %2").arg(text, hintText());
    setToolTip(refusal_);
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), refusal_, this);
}

} // namespace velmora
