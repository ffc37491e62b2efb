#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace Ui {
class CWEcuReprogramHistory;
}

// A full-page viewer for a package's run history (history.log), one menu's
// engine log (<menuId>.log) or a summary the page writes. The page creates one, fills it with show() and
// makes it visible; a touch anywhere hides it again.
class CWEcuReprogramHistory : public QWidget {
    Q_OBJECT
public:
    // What show() displays.
    enum Mode {
        kModeHistory = 0,  // a package's history.log
        kModeMenuLog = 1,  // the engine's log of one menu
    };

    explicit CWEcuReprogramHistory(QWidget* parent = nullptr);
    ~CWEcuReprogramHistory() override;

    // Replaces the text by the header of the mode and the file's content;
    // the caller then makes the viewer visible.
    void show(int mode, QString path);
    // Shows a text of the page's own (an import's summary) under a title in
    // place of the path; the caller then makes the viewer visible.
    void showText(const QString& title, const QString& text);
    void setHeader(int mode);
    void showHistory(QString& path);

    // The header of a mode: mode 0 lines up with the fixed-width columns of
    // history.log, mode 1 with the tab-separated columns of a menu log;
    // empty for any other mode.
    static QString headerText(int mode);

    QString text() const;
    QString shownPath() const;

    void retranslate();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui::CWEcuReprogramHistory* ui;  // owned
    QPlainTextEdit* m_textView;     // owned (child of the form's historyTable)
};
