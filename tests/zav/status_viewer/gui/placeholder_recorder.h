#pragma once

// Records what the main window does to the placeholder pages: how often each
// was entered and refreshed, from where, and the operations called on it.
// Installed for its lifetime; each page keeps at most kMaxCallsPerPage calls
// (the oldest go first), so a window left ticking cannot grow it without end.
#include "gui/cwpageplaceholder.h"

#include <QHash>
#include <QStringList>

class PlaceholderRecorder : public PlaceholderObserver {
public:
    static constexpr int kMaxCallsPerPage = 1000;

    PlaceholderRecorder() { CWPagePlaceholder::setObserver(this); }
    ~PlaceholderRecorder() override { CWPagePlaceholder::setObserver(nullptr); }
    PlaceholderRecorder(const PlaceholderRecorder&) = delete;
    PlaceholderRecorder& operator=(const PlaceholderRecorder&) = delete;

    void entered(const CWPagePlaceholder* page, EN_PAGES previous) override
    {
        Record& record = m_pages[page];
        ++record.enters;
        record.lastPrevious = previous;
    }
    void updated(const CWPagePlaceholder* page) override { ++m_pages[page].updates; }
    void called(const CWPagePlaceholder* page, const QString& call) override
    {
        QStringList& calls = m_pages[page].calls;
        if (calls.size() >= kMaxCallsPerPage)
            calls.removeFirst();
        calls << call;
    }

    int enterCount(const CWPagePlaceholder* page) const { return m_pages.value(page).enters; }
    EN_PAGES lastPrevious(const CWPagePlaceholder* page) const { return m_pages.value(page).lastPrevious; }
    int updateCount(const CWPagePlaceholder* page) const { return m_pages.value(page).updates; }
    // The operations called on the page, oldest first.
    QStringList calls(const CWPagePlaceholder* page) const { return m_pages.value(page).calls; }
    void clearCalls(const CWPagePlaceholder* page) { m_pages[page].calls.clear(); }

private:
    struct Record {
        int enters = 0;
        int updates = 0;
        EN_PAGES lastPrevious = PAGE_LAUNCH;
        QStringList calls;
    };
    QHash<const CWPagePlaceholder*, Record> m_pages;  // GUI thread only
};
