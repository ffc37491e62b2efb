#pragma once

#include <QWidget>

namespace Ui {
class CWUpdatePopup;
}

// The firmware update question: a text (the images to update) with yes and
// no. It only reports the answer; its owner shows and hides it.
class CWUpdatePopup : public QWidget {
    Q_OBJECT
public:
    explicit CWUpdatePopup(QWidget* parent = nullptr);
    ~CWUpdatePopup() override;

    void setText(const QString& text);
    void retranslate();

signals:
    void updateNow();
    void updateCancel();

protected:
    // A language loaded after the popup was built reaches its buttons here.
    void changeEvent(QEvent* event) override;

private slots:
    void btnYesClicked();
    void btnNoClicked();

private:
    Ui::CWUpdatePopup* ui;  // owned
};
