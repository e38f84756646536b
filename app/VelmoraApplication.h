#pragma once

#include <QApplication>

namespace velmora {

// The application object. Its event dispatch is the program's one handler of errors:
// whatever an event handler throws ends that handler, is shown in an error box, and the
// program goes on with the next event.
class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace velmora
