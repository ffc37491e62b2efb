#pragma once

#include "gui/ipage.h"

#include <QStringList>

// Base of the pages whose own forms are not built yet (home, status, network,
// ...): each such page is a class of its own with its real name, its signals
// and the operations the main window calls, and a form that shows its title.
// This base keeps what the main window did to the page, so the shell can be
// checked against it.
class CWPagePlaceholder : public IPage {
    Q_OBJECT
public:
    CWPagePlaceholder(EN_PAGES page, QWidget* parent = nullptr);

    EN_PAGES page() const { return m_page; }
    int enterCount() const { return m_enterCount; }
    EN_PAGES lastPrevious() const { return m_lastPrevious; }
    // The operations called on the page, oldest first ("updatePolicyInfo",
    // "initStorage 1", ...); enter, leave and updatePart are not listed.
    QStringList calls() const { return m_calls; }
    int updateCount() const { return m_updateCount; }
    void clearCalls() { m_calls.clear(); }

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void updatePart() override;

protected:
    void noteCall(const QString& call) { m_calls << call; }

private:
    EN_PAGES m_page;
    int m_enterCount = 0;
    int m_updateCount = 0;
    EN_PAGES m_lastPrevious = PAGE_LAUNCH;
    QStringList m_calls;
};
