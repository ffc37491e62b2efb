#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageEventLog;
}

// The event-log page: the lines of ORVA.log.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageEventLog : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageEventLog(QWidget* parent = nullptr);
    ~CWPageEventLog() override;

    void addEventLog(QString text);

    QStringList lines() const { return m_lines; }

public slots:
    void retranslate() override;

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPageEventLog* ui;  // owned
    QStringList m_lines;
};
