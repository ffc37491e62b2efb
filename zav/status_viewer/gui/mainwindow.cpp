/*
 * Builds the main window's stack of sixteen placeholder pages and moves between them: a page's
 * reqChangePage signal reaches changePage, which leaves the page on show, switches the stack index
 * and enters the target with the page it came from. The constructor initialises the platform I/O,
 * sets the backlight from the stored setting and gets the ORVA instance before the pages exist,
 * then opens on the launch page.
 */
#include "gui/mainwindow.h"

#include "gui/cwpageplaceholder.h"
#include "gui/ipage.h"
#include "ui_mainwindow.h"
#include "viewerlog.h"

#include "devctl.h"
#include "orva.h"
#include "platform/util_io.h"

#include <QStackedWidget>

namespace {

// One title per EN_PAGES value, in enum order; QT_TRANSLATE_NOOP only marks them for the
// CWPagePlaceholder translation context, so they are stored untranslated.
const char* const kPageTitles[kPageCount] = {
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Launch"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Menu"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Home"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Collection status"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Event log"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Network"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Settings"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Information"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Vehicle selection"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Visualization"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Hidden menu"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Extension modules"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "ECU reprogramming"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Function inspection"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "CAN Rx/Tx"),
    QT_TRANSLATE_NOOP("CWPagePlaceholder", "Power manager"),
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    qRegisterMetaType<EN_PAGES>("EN_PAGES");
    ui->setupUi(this);
    util_ioInit();
    devCtl_command0(true);
    ORVA::setBacklight(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::Backlight).toInt(), true);
    util_ioSet(2, 0);
    ORVA::getInstance();
    buildPages();
    // The launch page is entered with itself as the previous page, since none came before it.
    ui->stackedWidget->setCurrentIndex(PAGE_LAUNCH);
    if (IPage* launch = page(PAGE_LAUNCH))
        launch->enter(PAGE_LAUNCH);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::buildPages()
{
    for (int index = 0; index < kPageCount; ++index) {
        // The container is the stack entry; page() finds the page again as the container's first
        // child, so nothing may be created in the container before it.
        auto* container = new QWidget(ui->stackedWidget);
        container->setObjectName(QStringLiteral("pageContainer%1").arg(index));
        auto* pageWidget = new CWPagePlaceholder(EN_PAGES(index), QLatin1String(kPageTitles[index]), container);
        pageWidget->setGeometry(0, 0, 1024, 560);
        pageWidget->setUpdatesEnabled(false);
        connect(pageWidget, &CWPagePlaceholder::reqChangePage, this, &MainWindow::changePage);
        ui->stackedWidget->insertWidget(index, container);
    }
}

IPage* MainWindow::page(int index) const
{
    if (!isValidPage(index))
        return nullptr;
    QWidget* container = ui->stackedWidget->widget(index);
    if (!container || container->children().isEmpty())
        return nullptr;
    return qobject_cast<IPage*>(container->children().first());
}

EN_PAGES MainWindow::currentPage() const
{
    return EN_PAGES(ui->stackedWidget->currentIndex());
}

void MainWindow::changePage(EN_PAGES target)
{
    IPage* next = page(target);
    // An index outside the stack, or an empty container, is logged and leaves the current page as
    // it is.
    if (!next) {
        ZLOG() << "no page" << int(target);
        return;
    }
    const EN_PAGES previous = currentPage();
    if (IPage* current = page(previous))
        current->leave();
    ui->stackedWidget->setCurrentIndex(target);
    next->enter(previous);
}

void MainWindow::focusChanged(QWidget*, QWidget*)
{
}
