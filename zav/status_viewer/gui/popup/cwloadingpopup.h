#pragma once

#include <QWidget>

class QMovie;

namespace Ui {
class CWLoadingPopup;
}

// A panel with a text and the animated loader, played while shown. A press
// outside the panel closes it.
class CWLoadingPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWLoadingPopup(QWidget* parent = nullptr);
    ~CWLoadingPopup() override;

    void setText(const QString& text);
    void showPopup();
    void closePopup();
    void retranslate();

    QMovie* movie() const { return m_movie; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui::CWLoadingPopup* ui;  // owned
    QMovie* m_movie;         // owned by the popup
};
