#pragma once

// Records what the main window does to the observed pages: how often each
// was entered and refreshed, from where, and the operations called on it.
// Installed for its lifetime; each page keeps at most kMaxCallsPerPage calls
// (the oldest go first), so a window left ticking cannot grow it without end.
#include "gui/shell/cwobservedpage.h"

#include <QHash>
#include <QStringList>

class PageCallRecorder : public PageObserver {
public:
    static constexpr int kMaxCallsPerPage = 1000;

    PageCallRecorder() { CWObservedPage::setObserver(this); }
    ~PageCallRecorder() override { CWObservedPage::setObserver(nullptr); }
    PageCallRecorder(const PageCallRecorder&) = delete;
    PageCallRecorder& operator=(const PageCallRecorder&) = delete;

    void entered(const CWObservedPage* page, EN_PAGES previous) override
    {
        Record& record = m_pages[page];
        ++record.enters;
        record.lastPrevious = previous;
    }
    void updated(const CWObservedPage* page) override { ++m_pages[page].updates; }
    void called(const CWObservedPage* page, const QString& call) override
    {
        QStringList& calls = m_pages[page].calls;
        if (calls.size() >= kMaxCallsPerPage)
            calls.removeFirst();
        calls << call;
    }

    int enterCount(const CWObservedPage* page) const { return m_pages.value(page).enters; }
    EN_PAGES lastPrevious(const CWObservedPage* page) const { return m_pages.value(page).lastPrevious; }
    int updateCount(const CWObservedPage* page) const { return m_pages.value(page).updates; }
    // The operations called on the page, oldest first.
    QStringList calls(const CWObservedPage* page) const { return m_pages.value(page).calls; }
    void clearCalls(const CWObservedPage* page) { m_pages[page].calls.clear(); }

private:
    struct Record {
        int enters = 0;
        int updates = 0;
        EN_PAGES lastPrevious = PAGE_LAUNCH;
        QStringList calls;
    };
    QHash<const CWObservedPage*, Record> m_pages;  // GUI thread only
};
