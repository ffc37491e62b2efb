#pragma once

#include "gui/ipage.h"

#include <QString>

class CWPagePlaceholder;

// Told what the main window does to the placeholder pages. The product
// installs none; the shell's tests install a recorder to check the window's
// calls against the pages it drives.
class PlaceholderObserver {
public:
    virtual ~PlaceholderObserver() = default;
    virtual void entered(const CWPagePlaceholder* page, EN_PAGES previous) = 0;
    virtual void updated(const CWPagePlaceholder* page) = 0;
    // One operation called on the page ("updatePolicyInfo", "initStorage 1",
    // ...); enter, leave and updatePart are reported above or not at all.
    virtual void called(const CWPagePlaceholder* page, const QString& call) = 0;
};

// Base of the pages whose own forms are not built yet (home, status, network,
// ...): each such page is a class of its own with its real name, its signals
// and the operations the main window calls, and a form that shows its title.
class CWPagePlaceholder : public IPage {
    Q_OBJECT
public:
    CWPagePlaceholder(EN_PAGES page, QWidget* parent = nullptr);

    EN_PAGES page() const { return m_page; }

    // Installs the observer of every placeholder page (null: none). GUI
    // thread only; the observer must outlive its installation.
    static void setObserver(PlaceholderObserver* observer);

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void updatePart() override;

protected:
    void noteCall(const QString& call) const;

private:
    EN_PAGES m_page;
};
