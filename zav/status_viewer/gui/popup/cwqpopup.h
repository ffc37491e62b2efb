#pragma once

#include <QString>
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
    // A text kept untranslated (context and source as for
    // QCoreApplication::translate) and shown in the current language, again
    // after every language change: set before the language is loaded, it
    // still follows it.
    void setTranslatableText(const char* context, const char* source);
    void setYesEnabled(bool enabled);
    void showPopup();
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

signals:
    void confirmed();
    void rejected();

private slots:
    void btnYesClicked();
    void btnNoClicked();

private:
    void showMessage();

    Ui::CWQPopup* ui;                     // owned
    QString m_text;                       // the plain text, when no source is set
    const char* m_textContext = nullptr;  // static strings of the caller
    const char* m_textSource = nullptr;
};
