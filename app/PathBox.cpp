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
    TypingLimit(QLineEdit* box, int width) : QValidator(box), box_(box), width_(width) {}
    int width() const { return width_; }

    State validate(QString& input, int&) const override
    {
        return input.size() <= width_ || input.size() <= box_->text().size() ? Acceptable : Invalid;
    }

private:
    QLineEdit* box_;
    int width_;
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
