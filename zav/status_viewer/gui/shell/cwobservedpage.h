#pragma once

#include "gui/shell/ipage.h"

#include <QString>

class CWObservedPage;

// Told what the main window does to the observed pages. The product
// installs none; the shell's tests install a recorder to check the window's
// calls against the pages it drives.
class PageObserver {
public:
    virtual ~PageObserver() = default;
    virtual void entered(const CWObservedPage* page, EN_PAGES previous) = 0;
    virtual void updated(const CWObservedPage* page) = 0;
    // One operation called on the page ("updatePolicyInfo", "initStorage 1",
    // ...); enter, leave and updatePart are reported above or not at all.
    virtual void called(const CWObservedPage* page, const QString& call) = 0;
};

// Base of the pages whose entries, updates and calls from the main window
// can be observed (the policy-setting and power-manager pages): the shell's
// tests check through it that the window drives them as it should.
class CWObservedPage : public IPage {
    Q_OBJECT
public:
    CWObservedPage(EN_PAGES page, QWidget* parent = nullptr);

    EN_PAGES page() const { return m_page; }

    // Installs the observer of every observed page (null: none). GUI
    // thread only; the observer must outlive its installation.
    static void setObserver(PageObserver* observer);

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void updatePart() override;

protected:
    void noteCall(const QString& call) const;

private:
    EN_PAGES m_page;
};
