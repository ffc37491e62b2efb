// Preloaded (LD_PRELOAD) into the real product by viewer_product_walk_tests.
// It reports the steps of the product's start as they come (the window's
// pages built, the window shown). Once the main window shows the menu page
// and the engine had a few seconds
// to stream, it launches a preset of two of the demo vehicle's signals on the
// visualization page (the chart runs from then on), opens the power chart
// from the power page with a preset of the supply voltage and a load, lets it draw
// (ZAV_WALK_POWER_CHART_MS, 3 s unless set) and goes back, enters every page of the
// window's page stack until the window's display tick has run on it, shows every page of the stacks inside that
// page and every popup the page holds until the product has painted it, then the window's own popups, and finally
// gives a line edit the focus (the on-screen keyboard opens for it, and is painted). Where ZAV_WALK_ECU_PACKAGE
// names a package folder of the ECU reprogramming store, the first menu of
// the page's first package is run before that, and the walk waits for the
// run's line in that package's history. With ZAV_WALK=focus in the
// environment it only gives the line edit the focus. Each step is reported on
// standard error as one line starting with "walk: "; "walk: done" ends the
// walk, and the test then stops the product with SIGTERM. Its times and the
// lines the test reads are in product_walk.h: each wait is for an event that
// must come, with the tests' one limit; one that runs out is a failure, named
// on its line, and the walk stops there.
//
// The driver only uses Qt's object tree: the window's slots by name, the
// widgets by class and object name. Nothing of the product is linked in.
#include "product_walk.h"

#include "gui/shell/en_pages.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace zav::walk;
using zav::test::kEventWaitMs;

void report(const QString& line)
{
    std::fprintf(stderr, "walk: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A step that failed: what it needed and did not find, or the event it
// waited for that never came.
void reportFailure(const QString& what)
{
    std::fprintf(stderr, "%s%s\n", kFailureLine, what.toLocal8Bit().constData());
    std::fflush(stderr);
}

QWidget* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("MainWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

QStackedWidget* pageStack(QWidget* window)
{
    return window ? window->findChild<QStackedWidget*>(QStringLiteral("stack")) : nullptr;
}

// The product's popups are the classes named "...Popup", and the countdown
// shown after the ignition went off.
bool isPopup(const QWidget* widget)
{
    for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass()) {
        const QByteArray name(meta->className());
        if (name.endsWith("Popup") || name == "CWShutdownAfterIgnitionOff")
            return true;
    }
    return false;
}

QString describe(const QWidget* widget)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
}

// The walk: a queue of steps, each followed by its pause, run from the event
// loop so that the product keeps working between them. A step may put steps
// of its own in front of the rest, or ask to run again.
class Walk {
public:
    using Step = std::function<int()>;  // returns the pause after it (ms), kAgain or kStop
    static constexpr int kAgain = -1;   // run the same step again after kPollMs
    static constexpr int kStop = -2;    // the walk ends here: what the later steps need never came

    void append(Step step) { m_steps.push_back(std::move(step)); }
    void putFirst(std::vector<Step> steps) { m_steps.insert(m_steps.begin(), steps.begin(), steps.end()); }
    void run()
    {
        if (m_steps.empty())
            return;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        int pause = step();
        if (pause == kStop) {
            m_steps.clear();
            std::fprintf(stderr, "%s\n", kStoppedLine);
            std::fflush(stderr);
            return;
        }
        if (pause == kAgain) {
            m_steps.push_front(std::move(step));
            pause = kPollMs;
        }
        QTimer::singleShot(pause, [this] { run(); });
    }

private:
    std::deque<Step> m_steps;
};

// A wait that ran out: names what never came, and ends the walk.
int neverCame(const QString& what)
{
    reportFailure(QStringLiteral("%1 never came within %2 s").arg(what).arg(kEventWaitMs / 1000));
    return Walk::kStop;
}

// Counts the paint events of a widget while it and the counter live.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// A step that shows something (act: a popup, a page of an inner stack, the
// keyboard of a focused line edit) and lasts until the product has painted
// the widget that target names, its paints counted from before act. A widget
// that is not visible after act (or none) is not waited for.
Walk::Step paintedStep(std::function<QWidget*()> target, std::function<void()> act)
{
    struct State {
        QPointer<QWidget> widget;
        QPointer<PaintCounter> counter;
        QElapsedTimer waited;
    };
    auto state = std::make_shared<State>();
    return [state, target, act] {
        if (!state->waited.isValid()) {
            state->waited.start();
            state->widget = target();
            if (state->widget)
                state->counter = new PaintCounter(state->widget);
            act();
            if (!state->widget || !state->widget->isVisible()) {
                delete state->counter.data();
                return 0;
            }
            state->widget->update();
            return Walk::kAgain;
        }
        if (!state->widget || !state->counter)
            return 0;
        if (state->counter->count() == 0 && state->waited.elapsed() < kEventWaitMs)
            return Walk::kAgain;
        const bool painted = state->counter->count() > 0;
        delete state->counter.data();
        return painted ? 0 : neverCame(QStringLiteral("the paint of %1").arg(describe(state->widget)));
    };
}

// The window's display ticks since the walk found its timer (GUI thread).
int g_displayTicks = 0;
bool g_ticksWatched = false;

// Counts the main window's display ticks from now on. Its own slot for the
// tick was connected first, so it has run when the count grows.
void watchDisplayTicks()
{
    QWidget* window = mainWindow();
    QTimer* timer = window ? window->findChild<QTimer*>(QStringLiteral("displayTimer")) : nullptr;
    if (!timer) {
        reportFailure(QStringLiteral("no display timer"));
        return;
    }
    QObject::connect(timer, &QTimer::timeout, [] { ++g_displayTicks; });
    g_ticksWatched = true;
}

// A step that lasts until the window's display tick has run once more, on
// what the step before showed (what names it).
Walk::Step awaitDisplayTick(const QString& what)
{
    struct State {
        int ticks = 0;
        QElapsedTimer waited;
    };
    auto state = std::make_shared<State>();
    return [state, what] {
        if (!g_ticksWatched)
            return 0;
        if (!state->waited.isValid()) {
            state->ticks = g_displayTicks;
            state->waited.start();
            return Walk::kAgain;
        }
        if (g_displayTicks > state->ticks)
            return 0;
        if (state->waited.elapsed() < kEventWaitMs)
            return Walk::kAgain;
        return neverCame(QStringLiteral("a display tick on %1").arg(what));
    };
}

QList<QWidget*> popupsBelow(QWidget* root)
{
    QList<QWidget*> popups;
    if (!root)
        return popups;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (isPopup(widget))
            popups.append(widget);
    return popups;
}

// Popups of the window outside its page stack, and popups that are windows of
// their own.
QList<QWidget*> windowPopups()
{
    QWidget* window = mainWindow();
    QStackedWidget* stack = pageStack(window);
    QList<QWidget*> popups;
    for (QWidget* popup : popupsBelow(window))
        if (!stack || !stack->isAncestorOf(popup))
            popups.append(popup);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != window && isPopup(widget))
            popups.append(widget);
    return popups;
}

// Every popup that is hidden when the step runs: shown, painted, hidden again.
Walk::Step showPopups(Walk* walk, std::function<QList<QWidget*>()> candidates)
{
    return [walk, candidates] {
        std::vector<Walk::Step> steps;
        for (QWidget* popup : candidates()) {
            if (popup->isVisible())
                continue;
            QPointer<QWidget> guarded(popup);
            steps.push_back(paintedStep([guarded] { return guarded.data(); },
                                        [guarded] {
                                            if (!guarded)
                                                return;
                                            guarded->show();
                                            guarded->raise();
                                            report(QStringLiteral("popup %1").arg(describe(guarded)));
                                        }));
            steps.push_back([guarded] {
                if (guarded)
                    guarded->hide();
                return 0;
            });
        }
        walk->putFirst(std::move(steps));
        return 0;
    };
}

void changePage(int index)
{
    QMetaObject::invokeMethod(mainWindow(), "changePage", Qt::DirectConnection, Q_ARG(EN_PAGES, EN_PAGES(index)));
}

QWidget* pageContainer(int index)
{
    QStackedWidget* stack = pageStack(mainWindow());
    return stack ? stack->widget(index) : nullptr;
}

// The page until a display tick has run on it, every index of the stacks
// inside it, then its popups.
void appendPage(Walk* walk, int index)
{
    walk->append([index] {
        changePage(index);
        if (QStackedWidget* stack = pageStack(mainWindow()))
            report(QStringLiteral("page %1 entered, page %2 shown").arg(index).arg(stack->currentIndex()));
        return 0;
    });
    walk->append(awaitDisplayTick(QStringLiteral("page %1").arg(index)));
    walk->append([walk, index] {
        QWidget* container = pageContainer(index);
        if (!container)
            return 0;
        std::vector<Walk::Step> steps;
        for (QStackedWidget* inner : container->findChildren<QStackedWidget*>()) {
            QPointer<QStackedWidget> guarded(inner);
            const int original = inner->currentIndex();
            for (int page = 0; page < inner->count(); ++page) {
                steps.push_back(
                    paintedStep([guarded, page] { return guarded ? guarded->widget(page) : nullptr; },
                                [guarded, page] {
                                    if (!guarded)
                                        return;
                                    guarded->setCurrentIndex(page);
                                    report(QStringLiteral("inner page %1 of %2").arg(page).arg(describe(guarded)));
                                }));
            }
            steps.push_back([guarded, original] {
                if (guarded)
                    guarded->setCurrentIndex(original);
                return 0;
            });
        }
        walk->putFirst(std::move(steps));
        return 0;
    });
    walk->append(showPopups(walk, [index] { return popupsBelow(pageContainer(index)); }));
}

// The root itself or its first descendant of the class.
QWidget* childInheriting(QWidget* root, const char* className)
{
    if (root->inherits(className))
        return root;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->inherits(className))
            return widget;
    return nullptr;
}

// A new preset of the named signals, put together and launched as the
// operator does it on the preset page shown; the number of signals found.
int launchNewPreset(const QStringList& names)
{
    QWidget* page = pageContainer(PAGE_VISUALIZATION);
    QWidget* preset = page ? childInheriting(page, "CWVisualizationPreset") : nullptr;
    auto* presets = preset ? preset->findChild<QTreeWidget*>(QStringLiteral("treeWPreset")) : nullptr;
    auto* signalTree = preset ? preset->findChild<QTreeWidget*>(QStringLiteral("treeWSignal")) : nullptr;
    if (!presets || !signalTree) {
        reportFailure(QStringLiteral("no preset page"));
        return -1;
    }
    QMetaObject::invokeMethod(preset, "btnAddNewClicked", Qt::DirectConnection);
    QTreeWidgetItem* created = presets->topLevelItem(presets->topLevelItemCount() - 1);
    if (!created) {
        reportFailure(QStringLiteral("no preset created"));
        return -1;
    }
    presets->clearSelection();
    created->setSelected(true);
    QMetaObject::invokeMethod(preset, "onPresetTreeClicked", Qt::DirectConnection, Q_ARG(QTreeWidgetItem*, created),
                              Q_ARG(int, 0));
    int chosen = 0;
    for (const QString& name : names) {
        const QList<QTreeWidgetItem*> items = signalTree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty())
            continue;
        QMetaObject::invokeMethod(preset, "onSigTreeClicked", Qt::DirectConnection,
                                  Q_ARG(QTreeWidgetItem*, items.first()), Q_ARG(int, 0));
        ++chosen;
    }
    QMetaObject::invokeMethod(preset, "btnLaunchClicked", Qt::DirectConnection);
    return chosen;
}

// A new preset of the demo engine's coolant temperature and speed on the
// normal chart.
int launchPreset()
{
    changePage(PAGE_VISUALIZATION);
    const int chosen = launchNewPreset({QStringLiteral("CoolantTemp"), QStringLiteral("EngineSpeed")});
    if (chosen >= 0)
        report(QStringLiteral("preset of %1 signals launched").arg(chosen));
    return kChartMs;
}

// The power chart as the operator opens it: the power page's Graph button,
// then a new preset of the supply voltage and a load of the demo's power
// module (its values come with minimum and maximum) on the preset page,
// launched; the normal chart goes on acquiring behind it.
int launchPowerChart()
{
    changePage(PAGE_POWER_MANAGER);
    QWidget* container = pageContainer(PAGE_POWER_MANAGER);
    QWidget* power = container ? childInheriting(container, "CWPagePowerManager") : nullptr;
    if (!power) {
        reportFailure(QStringLiteral("no power page"));
        return 0;
    }
    QMetaObject::invokeMethod(power, "btnGraphClicked", Qt::DirectConnection);
    const int chosen = launchNewPreset({QStringLiteral("B plus"), QStringLiteral("Blower")});
    if (chosen < 0)
        return 0;
    QStackedWidget* stack = pageStack(mainWindow());
    report(QStringLiteral("power chart of %1 signals launched on page %2")
               .arg(chosen)
               .arg(stack ? stack->currentIndex() : -1));
    return powerChartMs();
}

// The back button, from the power chart to the power page.
int leavePowerChart()
{
    QMetaObject::invokeMethod(mainWindow(), "setChangePage", Qt::DirectConnection);
    QStackedWidget* stack = pageStack(mainWindow());
    report(QStringLiteral("power chart left for page %1").arg(stack ? stack->currentIndex() : -1));
    return 0;
}

// The first menu of the first package on the ECU reprogramming page, run as
// the operator taps its bar: the manager sends it to the engine, whose ECU
// update application runs it against the demo's scripted reprogramming ECU.
// The test puts a package with one function menu into the root.
int startEcuRun()
{
    changePage(PAGE_ECU_REPROGRAM);
    QWidget* container = pageContainer(PAGE_ECU_REPROGRAM);
    QWidget* packages = container ? container->findChild<QWidget*>(QStringLiteral("reprogList")) : nullptr;
    QWidget* menus = container ? container->findChild<QWidget*>(QStringLiteral("reprogContentsList")) : nullptr;
    auto* packageList = packages ? packages->findChild<QListWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    auto* menuList = menus ? menus->findChild<QListWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!packageList || !menuList || packageList->count() == 0) {
        reportFailure(QStringLiteral("no ECU package listed"));
        return 0;
    }
    packageList->setCurrentRow(0);
    QWidget* row = menuList->count() > 0 ? menuList->itemWidget(menuList->item(0)) : nullptr;
    auto* bar = row ? row->findChild<QPushButton*>(QStringLiteral("btnReprogram")) : nullptr;
    if (!bar) {
        reportFailure(QStringLiteral("no ECU menu listed"));
        return 0;
    }
    bar->click();
    report(QStringLiteral("ECU run started"));
    return 0;
}

// Waits until the run has written its line into the package's history.
Walk::Step awaitEcuRun(const QString& history)
{
    auto waited = std::make_shared<QElapsedTimer>();
    return [history, waited] {
        if (!waited->isValid())
            waited->start();
        if (QFileInfo::exists(history)) {
            report(QStringLiteral("ECU run ended"));
            return 0;
        }
        if (waited->elapsed() < kEventWaitMs)
            return Walk::kAgain;
        return neverCame(QStringLiteral("the ECU run's line in its history"));
    };
}

// A visible line edit on the preset page (the chart goes on running behind
// it), else on the first page that shows
// one, gets the focus.
void focusLineEdit()
{
    QWidget* window = mainWindow();
    QStackedWidget* stack = pageStack(window);
    if (!stack)
        return;
    QList<int> order{PAGE_VISUALIZATION};
    for (int index = 0; index < stack->count(); ++index)
        if (index != PAGE_VISUALIZATION)
            order.append(index);
    for (int index : order) {
        changePage(index);
        QWidget* page = stack->widget(index);
        if (QWidget* visualization = childInheriting(page, "CWPageVisualization"))
            QMetaObject::invokeMethod(visualization, "showPresetPage", Qt::DirectConnection);
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
            if (!edit->isVisible() || !edit->isEnabled())
                continue;
            QApplication::setActiveWindow(window);
            edit->setFocus(Qt::MouseFocusReason);
            const bool focused = QApplication::focusWidget() == edit;
            report(QStringLiteral("focused %1 on page %2: %3")
                       .arg(describe(edit))
                       .arg(index)
                       .arg(focused ? QStringLiteral("yes") : QStringLiteral("no")));
            return;
        }
    }
    reportFailure(QStringLiteral("no line edit to focus"));
}

// The on-screen keyboard, which the window shows for a focused line edit.
QWidget* keyboard()
{
    QWidget* window = mainWindow();
    return window ? childInheriting(window, "CWVirtualKeyboard") : nullptr;
}

// The product's start as far as the walk can see it, from the application's
// creation on: the window's pages built one by one (each a child the page
// stack takes), the window shown, then its menu page current. Each step is
// waited for with the one limit from the step before, and reported, so that a
// start that takes minutes on a busy machine passes while none of its steps
// hangs. The steps inside the window's build happen while the event loop
// does not run yet: they are seen by a filter of the application's events,
// which the first look at the menu page checks against the limit.
class StartWatch : public QObject {
public:
    StartWatch()
    {
        m_sinceStep.start();
        qApp->installEventFilter(this);
    }

    // The first step that has not come yet when the last came more than the
    // limit ago; empty while the start may go on.
    QString overdue() const
    {
        if (m_sinceStep.elapsed() < kEventWaitMs)
            return QString();
        if (m_pagesBuilt < kPageCount)
            return QStringLiteral("page %1 of the window's build").arg(m_pagesBuilt + 1);
        if (!m_shown)
            return QStringLiteral("the window's showing");
        return QStringLiteral("the menu page");
    }

    void finish() { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* stack = event->type() == QEvent::ChildAdded ? qobject_cast<QStackedWidget*>(watched) : nullptr;
        if (stack && m_pagesBuilt < kPageCount && static_cast<QChildEvent*>(event)->child()->isWidgetType() &&
            stack->objectName() == QLatin1String("stack") && stack->window()->inherits("MainWindow")) {
            ++m_pagesBuilt;
            step(QStringLiteral("start: page %1 of %2 built").arg(m_pagesBuilt).arg(kPageCount));
        } else if (event->type() == QEvent::Show && !m_shown && watched->inherits("MainWindow")) {
            m_shown = true;
            step(QStringLiteral("start: window shown"));
        }
        return false;
    }

private:
    void step(const QString& line)
    {
        report(line);
        m_sinceStep.restart();
    }

    QElapsedTimer m_sinceStep;
    int m_pagesBuilt = 0;
    bool m_shown = false;
};

void startWalk()
{
    static Walk s_walk;  // lives as long as the process
    Walk* walk = &s_walk;
    static StartWatch s_start;
    report(QStringLiteral("start: application created"));
    walk->append([] {
        QStackedWidget* stack = pageStack(mainWindow());
        if (stack && stack->currentIndex() == PAGE_MENU) {
            s_start.finish();
            report(QStringLiteral("menu page shown"));
            watchDisplayTicks();
            return kStreamMs;
        }
        const QString overdue = s_start.overdue();
        if (overdue.isEmpty())
            return Walk::kAgain;
        s_start.finish();
        return neverCame(overdue);
    });
    if (qgetenv("ZAV_WALK") != "focus") {
        walk->append(launchPreset);
        walk->append(launchPowerChart);
        walk->append(leavePowerChart);
        walk->append(awaitDisplayTick(QStringLiteral("the power page")));
        for (int index = 0; index < kPageCount; ++index)
            appendPage(walk, index);
        walk->append([] {
            changePage(PAGE_MENU);
            report(QStringLiteral("back to the menu page"));
            return 0;
        });
        walk->append(awaitDisplayTick(QStringLiteral("the menu page")));
        walk->append(showPopups(walk, windowPopups));
        const QString package = qEnvironmentVariable("ZAV_WALK_ECU_PACKAGE");
        if (!package.isEmpty()) {
            walk->append(startEcuRun);
            walk->append(awaitEcuRun(package + QStringLiteral("/history.log")));
            walk->append(awaitDisplayTick(QStringLiteral("the ECU page")));
        }
    }
    walk->append(paintedStep(keyboard, focusLineEdit));
    walk->append([] {
        report(QStringLiteral("done"));
        return 0;
    });
    QTimer::singleShot(0, [walk] { walk->run(); });
}

}  // namespace

// Runs when the product creates its application object.
Q_COREAPP_STARTUP_FUNCTION(startWalk)
