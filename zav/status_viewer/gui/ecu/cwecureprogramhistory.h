#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextOption>
#include <QWidget>

class QPlainTextEdit;

namespace Ui {
class CWEcuReprogramHistory;
}

// A full-page viewer for a package's run history (history.log), one menu's
// engine log (<menuId>.log) or a summary the page writes. The page creates
// one, fills it with show() and makes it visible; a touch anywhere hides it
// again. Its frame holds the title, the file's device path or the summary's
// name, elided to the frame's width, above the text.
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

    // The header of a mode: for mode 0 the titles of history.log's columns
    // separated by tabs (the viewer sets a tab stop at each column), for
    // mode 1 the titles of a menu log's tab-separated columns; empty for any
    // other mode.
    static QString headerText(int mode);
    // The titles of history.log's columns, in the language loaded.
    static QStringList historyTitles();

    QString text() const;
    // The whole title: the file's device path, or the summary's name.
    QString shownPath() const;

    void retranslate();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Shows the header of m_mode above content (a file's text, possibly
    // empty): in mode 0 as a table whose columns line up under the titles.
    void showContent(const QString& content);
    void setTabStops(const QList<QTextOption::Tab>& stops);
    // Shows title above the text, elided in the middle when it is wider
    // than its line.
    void setTitle(const QString& title);

    Ui::CWEcuReprogramHistory* ui;  // owned
    QPlainTextEdit* m_textView;     // owned (child of the form's historyTable)
    int m_mode = kModeHistory;      // the mode of the last setHeader
    QString m_title;                // shown in labFilePath, elided there
};
