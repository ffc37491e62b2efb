#pragma once

#include <QPushButton>
#include <QString>

namespace Ui {
class CWVKButton;
}

// One key of the on-screen keyboard: a push button that carries the text its
// key types (or the name of its function). The key's caption is drawn by its
// images; the button itself shows no text.
class CWVKButton : public QPushButton {
    Q_OBJECT
public:
    explicit CWVKButton(QWidget* parent = nullptr);
    ~CWVKButton() override;

    void setKey(const QString& key) { m_key = key; }
    QString key() const { return m_key; }

private:
    Ui::CWVKButton* ui;  // owned
    QString m_key;
};
