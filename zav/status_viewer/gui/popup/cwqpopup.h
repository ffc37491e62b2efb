#pragma once

#include <QWidget>

namespace Ui {
class CWQPopup;
}

// The question popup: a yellow question with confirm and cancel buttons. It
// hides itself on either answer and reports it by signal. With yes disabled
// it is an information box that only cancel closes; either answer enables
// yes again.
class CWQPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWQPopup(QWidget* parent = nullptr);
    ~CWQPopup() override;

    void setText(const QString& text);
    void setYesEnabled(bool enabled);
    void showPopup();
    void retranslate();

signals:
    void confirmed();
    void rejected();

private slots:
    void btnYesClicked();
    void btnNoClicked();

private:
    Ui::CWQPopup* ui;  // owned
};
