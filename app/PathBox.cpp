#include "app/PathBox.h"

#include <QLineEdit>
#include <QValidator>

namespace velmora {

namespace {

// QLineEdit's own maximum length would cut a longer text that the program writes, so the
// limit is a validator: it refuses an edit that leaves the text longer than the limit
// and longer than it was.
class TypingLimit final : public QValidator {
public:
    TypingLimit(QLineEdit* box, int width) : QValidator(box), width_(width), accepted_(box->text().size())
    {
        // The box validates its new text in place, so the length before an edit is the
        // one of its last accepted text.
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text.size(); });
    }

    State validate(QString& input, int&) const override
    {
        return input.size() <= width_ || input.size() <= accepted_ ? Acceptable : Invalid;
    }

private:
    int width_;
    qsizetype accepted_;
};

} // namespace

void writePathBox(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

void limitTyping(QLineEdit* box, int width)
{
    const QValidator* old = box->validator();
    box->setValidator(width > 0 ? new TypingLimit(box, width) : nullptr);
    delete old;
}

} // namespace velmora
