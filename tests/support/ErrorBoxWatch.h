#pragma once

#include <QString>
#include <Qt>
#include <QTimer>
#include <vector>

namespace velmora::test {

// While it lives, reads and closes every message box that the program shows, also from
// inside the box's own event loop, so that a test goes on where the user would press OK.
class ErrorBoxWatch {
public:
    struct Box {
        QString title;
        QString text;
        QString details;  // the box's details, empty when it has none
        Qt::TextFormat format;  // how the box reads its text
    };

    ErrorBoxWatch();
    const std::vector<Box>& boxes() const { return boxes_; }

private:
    void look();

    QTimer timer_;
    std::vector<Box> boxes_;
};

} // namespace velmora::test
