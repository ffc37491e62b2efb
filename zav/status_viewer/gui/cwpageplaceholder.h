#pragma once

#include "gui/ipage.h"

class QLabel;

// Stands in the page stack for a page whose own form is not built yet: it
// shows the page's title and answers the page calls of the main window.
class CWPagePlaceholder : public IPage {
    Q_OBJECT
public:
    CWPagePlaceholder(EN_PAGES page, const QString& title, QWidget* parent = nullptr);

    EN_PAGES page() const { return m_page; }
    int enterCount() const { return m_enterCount; }
    EN_PAGES lastPrevious() const { return m_lastPrevious; }

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    EN_PAGES m_page;
    QString m_title;
    QLabel* m_label;
    int m_enterCount = 0;
    EN_PAGES m_lastPrevious = PAGE_LAUNCH;
};
