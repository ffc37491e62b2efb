#pragma once

#include "gui/en_pages.h"

#include <QMainWindow>

class IPage;

namespace Ui {
class MainWindow;
}

// The main window: the top bar over a stack of sixteen pages, one per
// EN_PAGES value. Each stack entry is a plain container whose only child is
// the page, placed at 0,0 with size 1024x560.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The page at a stack index, or null outside 0-15.
    IPage* page(int index) const;
    EN_PAGES currentPage() const;

public slots:
    // Leaves the current page, switches the stack, enters the new page.
    void changePage(EN_PAGES page);
    void focusChanged(QWidget* old, QWidget* now);

private:
    void buildPages();

    Ui::MainWindow* ui;
};
