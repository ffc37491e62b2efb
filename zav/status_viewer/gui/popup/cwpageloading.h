#pragma once

#include <QString>
#include <QWidget>

class QMovie;

namespace Ui {
class cwPageLoading;
}

// Full-screen busy overlay over the page stack: the loader animation with a
// one-line message. It follows ORVA::loadingStateChange(bool, QString):
// true shows it (or replaces the message), false hides it.
class cwPageLoading : public QWidget {
    Q_OBJECT
public:
    explicit cwPageLoading(QWidget* parent = nullptr);
    ~cwPageLoading() override;

    void startLoading();
    void stopLoading();
    void retranslate();

    QMovie* movie() const { return m_movie; }
    QString message() const;

public slots:
    void stateChange(bool state, QString msg);

private:
    Ui::cwPageLoading* ui;  // owned
    QMovie* m_movie;        // child
};
