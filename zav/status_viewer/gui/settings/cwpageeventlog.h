#pragma once

#include "gui/shell/ipage.h"

#include <QFileInfo>

namespace Ui {
class CWPageEventLog;
}

// The event-log page: shows the newest lines (at most 1000) of the log file
// and copies it to the SD card (every copy replaces the card's older one;
// the label says "copy completed" or "copy failed"). The log file is the newest file of
// <application folder>/log, or the UI event log ORVA.log when that folder
// holds none. addEventLog() appends to the UI event log (uieventlog.h).
class CWPageEventLog : public IPage {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 1000;

    explicit CWPageEventLog(QWidget* parent = nullptr);
    ~CWPageEventLog() override;

    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;

    void addEventLog(QString msg);
    void writeLogToFile(const QString& msg);

    // The file the page shows; false when there is none.
    static bool findLogFile(QFileInfo& info);
    // Copies source to target, replacing an older copy only once the new
    // one is complete; false (the older copy untouched) when it failed.
    static bool copyLogFile(const QString& source, const QString& target);
    // The text shown for a log file's content: its last 1002 pieces split
    // at "\n" (kept from the product's viewer), each followed by "\n".
    static QString tailText(const QString& content);

signals:
    void reqChangePage(EN_PAGES enPage);

public slots:
    void btnRefreshClicked();
    void btnCopyClicked();
    void swiped();

protected:
    // A language change retranslates the page by itself, without a main
    // window (the main window's retranslation of every page reaches it too).
    void changeEvent(QEvent* event) override;

private:
    void showLogFile();

    Ui::CWPageEventLog* ui;  // owned
};
