#pragma once

#include <QApplication>

// The application object. While the screen is dark the first touch only
// wakes it and reaches no widget.
class customApplication : public QApplication {
    Q_OBJECT
public:
    customApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
