#pragma once

#include "gui/shell/en_pages.h"

#include <QWidget>

class ORVA;

// Base of every full-screen page. The main window drives a page through
// enter/leave around each switch, retranslate on a language change and
// updatePart once a second while the page is current. A page that can leave
// by itself declares its own reqChangePage(EN_PAGES) signal.
class IPage : public QWidget {
    Q_OBJECT
public:
    explicit IPage(QWidget* parent = nullptr);

    void setServices(ORVA* services) { m_services = services; }
    ORVA* services() const { return m_services; }

public slots:
    // The page has just become current; previous is the stack index before.
    virtual void enter(EN_PAGES previous) = 0;
    // The page is about to stop being current.
    virtual void leave() = 0;
    // Re-applies translated texts.
    virtual void retranslate() = 0;
    // Periodic refresh while current; by default a repaint.
    virtual void updatePart();

signals:
    void swipe_any();
    void swipe_up();
    void swipe_down();
    void swipe_left();
    void swipe_right();

protected:
    ORVA* m_services = nullptr;
    bool m_gestureEnabled = false;  // reserved for swipe detection
    int m_gestureDistance = 150;    // reserved for swipe detection, px
};
