/*
 * Runs the device popup of the collection status page: a pause toggle sent to the engine as
 * MSG_COLLECT_PAUSE and a test start/stop toggle sent as MSG_TEST_TRIGGER. A pause click flips the
 * requested state and shows the busy overlay. updateCollectPause() is fed on each page refresh; it
 * keeps the button look on the engine's flag and drops the overlay once the flag agrees or the
 * wait runs out. splitTestName() checks each test name, and after a stop nextTestName() advances
 * the edit field.
 */
#include "gui/status/cwdevstatuspopup.h"

#include "gui/popup/toastarranger.h"
#include "services/orva.h"
#include "common/monitor_frame.h"
#include "gui/images/status/statusresources.h"

#include "ui_cwdevstatuspopup.h"

#include <QEvent>
#include <QIcon>
#include <QMovie>

namespace {

// Button looks for the paused and running states; showPauseLook() picks one by the engine's flag.
const char kPausedStyle[] =
    "QPushButton{border:0px;color:rgb(255, 255, 255);"
    "background-image:url(:/images/status/diagnosis_normal_2.png);}"
    "QPushButton:pressed{border:0px;background-image:url(:/images/status/diagnosis_pressed_2.png);}";
const char kRunningStyle[] =
    "QPushButton{border:0px;color:rgb(255, 255, 255);"
    "background-image:url(:/images/status/diagnosis_normal_3.png);}"
    "QPushButton:pressed{border:0px;background-image:url(:/images/status/diagnosis_pressed_3.png);}";

bool isNameCharacter(QChar c)
{
    const ushort u = c.unicode();
    // ASCII only, so a name that passes converts to Latin-1 without loss.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

}  // namespace

bool splitTestName(const QString& name, TestName* out)
{
    if (name.isEmpty() || name.size() > CWDevStatusPopup::kMaxTestNameLength)
        return false;
    for (const QChar c : name)
        if (!isNameCharacter(c))
            return false;
    int start = name.size();
    // Walks back over the trailing digit run; for "run007" it stops at 3, which gives prefix
    // "run", number 7 and width 3.
    while (start > 0 && name.at(start - 1).unicode() >= '0' && name.at(start - 1).unicode() <= '9')
        --start;
    // With no trailing digit the name has nothing to count up.
    if (start == name.size())
        return false;
    bool ok = false;
    const int number = name.mid(start).toInt(&ok, 10);
    if (!ok)
        return false;
    out->prefix = name.left(start);
    out->number = number;
    out->digits = name.size() - start;
    return true;
}

QString nextTestName(const TestName& name)
{
    QString digits = QString::number(name.number + 1);
    // For example "a99": 100 has three digits against a width of two, so the next name is "a01".
    if (digits.size() > name.digits)
        digits = QStringLiteral("1");
    return name.prefix + digits.rightJustified(name.digits, QLatin1Char('0'));
}

CWDevStatusPopup::CWDevStatusPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWDevStatusPopup)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panSDCardPopup);
    setAttribute(Qt::WA_NoMousePropagation);
    m_loader = new QMovie(QStringLiteral(":/images/status/loader.gif"), QByteArray(), this);
    ui->loadLabel->setMovie(m_loader);
    // Starts with the overlay hidden and the loader stopped.
    setBusy(false);
    ui->btnToggleTest->setIcon(QIcon(QStringLiteral(":/images/status/play_icon.png")));
    connect(ui->btnToggleTest, &QPushButton::clicked, this, &CWDevStatusPopup::btnToggleTestClicked);
    connect(ui->btnCollectPause, &QPushButton::clicked, this, &CWDevStatusPopup::btnCollectPauseClicked);
    m_requestedPause = false;
}

CWDevStatusPopup::~CWDevStatusPopup()
{
    delete ui;
}

void CWDevStatusPopup::updateCollectPause(bool paused)
{
    // The button look always follows the engine's flag, whether or not a wait is running.
    if (paused != m_shownPaused)
        showPauseLook(paused);
    if (paused != m_requestedPause) {
        // Trace: after a pause click the request is true. Refreshes that report false count 1 to 4
        // and keep the overlay. The fifth takes the engine's false as the request, resets the
        // count and hides the overlay. An agreeing refresh ends the wait at once.
        if (m_waitCount < kPauseWaitLimit) {
            ++m_waitCount;
            return;
        }
        m_requestedPause = paused;
    }
    m_waitCount = 0;
    setBusy(false);
}

void CWDevStatusPopup::showPauseLook(bool paused)
{
    ui->btnCollectPause->setStyleSheet(QLatin1String(paused ? kPausedStyle : kRunningStyle));
    ui->btnCollectPause->setText(paused ? tr("Stopped\n\n") : tr("Running\n\n"));
    m_shownPaused = paused;
    m_lookSet = true;
}

void CWDevStatusPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi() puts back the form's caption, so a look already set is applied again to
        // keep its text.
        if (m_lookSet)
            showPauseLook(m_shownPaused);
    }
    QWidget::changeEvent(event);
}

void CWDevStatusPopup::setBusy(bool busy)
{
    m_busy = busy;
    ui->loadWidget->setVisible(busy);
    if (busy)
        m_loader->start();
    else
        m_loader->stop();
}

// Each request waits afresh: its count starts at zero whatever an earlier
// wait reached.
void CWDevStatusPopup::btnCollectPauseClicked()
{
    m_requestedPause = !m_requestedPause;
    ORVA::getInstance()->sendToZavByte(MSG_COLLECT_PAUSE, m_requestedPause ? 1 : 0);
    m_waitCount = 0;
    setBusy(true);
}

void CWDevStatusPopup::sendTestCommand(char action, const QString& name)
{
    // The name holds ASCII characters only (splitTestName), so Latin-1 is
    // its local 8-bit form byte for byte.
    const QByteArray payload = QByteArray(1, action) + name.toLatin1();
    ORVA::getInstance()->sendToZav(MSG_TEST_TRIGGER, payload.constData(), quint16(payload.size()));
}

void CWDevStatusPopup::btnToggleTestClicked()
{
    const QString name = ui->lineEdit->text();
    TestName split;
    if (!splitTestName(name, &split)) {
        ORVA::getInstance()->showToast(tr("Can not start the test.\nPlease check the test name."), 0);
        return;
    }
    // The name is checked on stop as well; the field is disabled while a test runs, so it still
    // holds the name that was started.
    m_testRunning = !m_testRunning;
    if (m_testRunning) {
        sendTestCommand(kTestStart, name);
        ui->lineEdit->setEnabled(false);
        ui->btnToggleTest->setIcon(QIcon(QStringLiteral(":/images/status/stop_icon.png")));
    } else {
        // The stop carries the name read before the field is advanced to the next one.
        ui->lineEdit->setText(nextTestName(split));
        sendTestCommand(kTestStop, name);
        ui->lineEdit->setEnabled(true);
        ui->btnToggleTest->setIcon(QIcon(QStringLiteral(":/images/status/play_icon.png")));
    }
}

// A press that reaches the popup itself, not one of its buttons, closes it; WA_NoMousePropagation
// keeps the press from going on to the parent.
void CWDevStatusPopup::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
}
