/*
 * The trigger page's keypad, signal buttons and event settings all feed one expression automaton
 * and one on-screen event. The constructor lays out the 24 keys and wires the popup, scroll bars
 * and expression overlay. loadAlarmPage rebuilds the signal buttons and loads the current event
 * from DataManager. Each key or signal press either appends to the automaton or, in edit mode,
 * replaces the selected item; refreshAfterInput then re-enables only the inputs the automaton
 * would take. Changing event or leaving goes through confirmChange, which may open the popup and
 * park the move in m_pendingEvent or m_leavePending until the popup answers.
 */
#include "gui/visualization/cwvisualizationalarm.h"

#include "datahub/datamanager.h"
#include "gui/controls/touchscroll.h"
#include "gui/popup/cwqpopup.h"
#include "gui/virtualKeyboard/cwvkbutton.h"
#include "services/orva.h"
#include "gui/images/visualization/vizresources.h"
#include "ui_cwvisualizationalarm.h"
#include "services/viewerlog.h"

#include <QIntValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Key i sits in column i % 4 and row i / 4. For example, key 23 (Apply) lands at x 272 and y 400.
constexpr int kKeyColumnX[4] = {2, 92, 182, 272};
constexpr int kKeyRowY[6] = {2, 80, 160, 240, 320, 400};
constexpr int kKeyWidth = 88;
constexpr int kKeyHeight = 78;
// Index of "OnChange" in cmbEdgeType; a lone-signal expression is forced to it and may only be
// saved with it.
constexpr int kEdgeOnChange = 2;
// Upper bound of the hold time the duration field accepts; the lower bound is 0.
constexpr int kMaxDuration = 99999;

// Builds a key's style from its image name with the _n, _p and _d suffixes for normal, pressed and
// disabled. For example, "and" gives ":/images/visualization/alarm/cur_btn-and_n.png" when not
// pressed.
QString keyStyle(const char* image)
{
    const QString base = QStringLiteral(":/images/visualization/alarm/cur_btn-%1").arg(QLatin1String(image));
    return QStringLiteral(
               "QPushButton { border: 0px; background: transparent; image: url(%1_n.png); }"
               "QPushButton:pressed { image: url(%1_p.png); }"
               "QPushButton:disabled { image: url(%1_d.png); }")
        .arg(base);
}

}  // namespace

// Row-major keypad order: a key's index here is the number it carries and the grid cell it gets.
// "Apply" must stay at kApplyKey (23), because btnPressed treats that index as save rather than
// input.
const CWVisualizationAlarm::KeyInfo CWVisualizationAlarm::kKeys[kKeyCount] = {
    {"7", TE_DIGIT, "7"},      {"8", TE_DIGIT, "8"},          {"9", TE_DIGIT, "9"},      {"{", TE_OPEN_BRACKET, "10"},
    {"4", TE_DIGIT, "4"},      {"5", TE_DIGIT, "5"},          {"6", TE_DIGIT, "6"},      {"}", TE_CLOSE_BRACKET, "11"},
    {"1", TE_DIGIT, "1"},      {"2", TE_DIGIT, "2"},          {"3", TE_DIGIT, "3"},      {"AND", TE_LOGIC, "and"},
    {"0", TE_DIGIT, "0"},      {".", TE_DECIMAL_POINT, "12"}, {"-", TE_MINUS, "19"},     {"OR", TE_LOGIC, "or"},
    {"<", TE_OPERATOR, "13"},  {">", TE_OPERATOR, "14"},      {"=", TE_OPERATOR, "15"},  {"!=", TE_OPERATOR, "16"},
    {"<=", TE_OPERATOR, "17"}, {">=", TE_OPERATOR, "18"},     {"Back", TE_BACK, "back"}, {"Apply", TE_FINISH, "apply"},
};

CWVisualizationAlarm::CWVisualizationAlarm(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWVisualizationAlarm), m_delegate(new QStyledItemDelegate(this)), m_popup(nullptr)
{
    // Registers the visualization resources before the form and the key styles that name their
    // images are built.
    zav::gui::initVisualizationResources();
    ui->setupUi(this);
    ui->cmbDuration->setItemDelegate(m_delegate);
    ui->cmbEdgeType->setItemDelegate(m_delegate);
    ui->cmbEvtNum->setItemDelegate(m_delegate);

    for (int i = 0; i < kKeyCount; ++i) {
        auto* key = new CWVKButton(ui->panBtn);
        key->setGeometry(kKeyColumnX[i % 4], kKeyRowY[i / 4], kKeyWidth, kKeyHeight);
        key->setStyleSheet(keyStyle(kKeys[i].image));
        key->setFocusPolicy(Qt::NoFocus);
        key->setAttribute(Qt::WA_NoMousePropagation);
        // The key's text is its index into kKeys, which btnPressed parses back.
        key->setKey(QString::number(i));
        key->setObjectName(QStringLiteral("key%1").arg(i));
        // Input acts on press, not on click; btnReleased does nothing.
        connect(key, &QPushButton::pressed, this, &CWVisualizationAlarm::btnPressed);
        connect(key, &QPushButton::released, this, &CWVisualizationAlarm::btnReleased);
        m_keys.append(key);
    }

    // The popup stays hidden until confirmChange needs it; its two answers finish the parked event
    // change or leave.
    m_popup = new CWQPopup(this);
    m_popup->hide();
    connect(m_popup, &CWQPopup::confirmed, this, &CWVisualizationAlarm::popupBtnYesClicked);
    connect(m_popup, &CWQPopup::rejected, this, &CWVisualizationAlarm::popupBtnNoClicked);

    m_signalLayout = new QVBoxLayout(ui->signalListContents);

    // Holding either scroll bar sets m_sliderHeld so moveSlider does not scroll under the user's
    // finger.
    for (QScrollBar* bar :
         {ui->expressionScrollArea->verticalScrollBar(), ui->expressionScrollArea->horizontalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, &CWVisualizationAlarm::sliderPressed);
        connect(bar, &QScrollBar::sliderReleased, this, &CWVisualizationAlarm::sliderReleased);
    }
    connect(ui->expressionContents, &CWAlarmExpr::screenUpdated, this, &CWVisualizationAlarm::moveSlider);
    connect(ui->expressionContents, &CWAlarmExpr::editModeEnabled, this, &CWVisualizationAlarm::editModeEnabled);
    connect(ui->chkEvtToggle, &QCheckBox::clicked, this, &CWVisualizationAlarm::chkEvtToggleClicked);
    connect(ui->cmbEvtNum, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CWVisualizationAlarm::evtNumChanged);

    // Digits only, 0 to 99999; an empty field still reads as 0 through toInt.
    ui->edtDuration->setValidator(new QIntValidator(0, kMaxDuration, ui->edtDuration));
    ui->edtDuration->setAlignment(Qt::AlignCenter);

    // The expression is drawn in white straight onto the page's background.
    ui->expressionScrollArea->viewport()->setAutoFillBackground(false);
    ui->expressionContents->setAutoFillBackground(false);
    ui->signalListScrollArea->viewport()->setAutoFillBackground(false);
    ui->signalListContents->setAutoFillBackground(false);

    // The signal list scrolls by touch drag on its viewport.
    QWidget* viewport = ui->signalListScrollArea->viewport();
    viewport->setAttribute(Qt::WA_AcceptTouchEvents);
    zav::gui::grabTouchScrolling(viewport);

    m_sliderHeld = false;
    m_editMode = false;
    m_leavePending = false;
    m_currentEvent = ui->cmbEvtNum->currentIndex();
}

CWVisualizationAlarm::~CWVisualizationAlarm()
{
    delete ui;
}

void CWVisualizationAlarm::retranslate()
{
    // retranslateUi rebuilds the texts and may reset the combo boxes and check boxes, so their
    // states are saved first and restored after. The blocker keeps the restored event index from
    // reaching evtNumChanged and its confirmation.
    const QSignalBlocker blocker(ui->cmbEvtNum);
    const int event = ui->cmbEvtNum->currentIndex();
    const int edge = ui->cmbEdgeType->currentIndex();
    const int unit = ui->cmbDuration->currentIndex();
    const bool beep = ui->chkBeep->isChecked();
    const bool enabled = ui->chkEvtToggle->isChecked();
    ui->retranslateUi(this);
    ui->cmbEvtNum->setCurrentIndex(event);
    ui->cmbEdgeType->setCurrentIndex(edge);
    ui->cmbDuration->setCurrentIndex(unit);
    ui->chkBeep->setChecked(beep);
    ui->chkEvtToggle->setChecked(enabled);
    m_popup->retranslate();
}

void CWVisualizationAlarm::showToast(const QString& text)
{
    ORVA::getInstance()->showToast(text, 0);
}

// ---- Loading -----------------------------------------------------------------

void CWVisualizationAlarm::loadAlarmPage()
{
    // Buttons come first, since loading the event ends in updateButtonStates, which enables them
    // per the automaton.
    rebuildSignalButtons();
    m_currentEvent = ui->cmbEvtNum->currentIndex();
    loadCurrentEvent();
}

void CWVisualizationAlarm::rebuildSignalButtons()
{
    // The map is cleared before the buttons it points to are deleted; takeAt(0) returns null once
    // the layout is empty.
    m_signalButtons.clear();
    while (QLayoutItem* item = m_signalLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Triggers are the normal chart's: its preset's signals.
    ChartStore& normal = DataManager::getInstance()->chart(ChartKind::Normal);
    const QMap<int, GraphInfo> graphs = normal.getPresetGraphInfo(normal.getPresetName());
    const QList<int> plotted = normal.getSignalKeys();
    for (auto it = graphs.constBegin(); it != graphs.constEnd(); ++it) {
        // Only signals both in the normal chart's preset and plotted on it get a button.
        if (!plotted.contains(it.key()))
            continue;
        QString name = it.value().signalName;
        // For example, a 70-character name shows as its first 60 characters plus "...".
        if (name.size() > kSignalNameLimit)
            name = name.left(kSignalNameLimit) + QStringLiteral("...");
        auto* button = new QPushButton(name, ui->signalListContents);
        button->setFixedSize(585, 56);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 0px; color: white; font-size: 12pt; "
                           "background-image: url(:/images/visualization/alarm/button1_n.png); }"
                           "QPushButton:pressed { background-image: url(:/images/visualization/alarm/button1_p.png); }"
                           "QPushButton:disabled { color: gray; background-image: "
                           "url(:/images/visualization/alarm/button1_d.png); }"));
        m_signalLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, &CWVisualizationAlarm::btnSignalClicked);
        // Button to signal key, read by btnSignalClicked and by updateButtonStates.
        m_signalButtons.insert(button, it.key());
    }
    m_signalLayout->setAlignment(Qt::AlignTop);
}

void CWVisualizationAlarm::loadCurrentEvent()
{
    // Timing stashed for a lone signal belongs to the previous expression; the loaded event's
    // values replace it.
    m_heldTiming.reset();
    _STAlarmSetting setting = DataManager::getInstance()->getAlarmEvent(m_currentEvent);
    ui->cmbDuration->setCurrentIndex(setting.durationUnit);
    ui->edtDuration->setText(QString::number(setting.durationVal));
    ui->cmbEdgeType->setCurrentIndex(setting.edgeMode);
    ui->chkEvtToggle->setChecked(setting.enabled);
    ui->chkBeep->setChecked(setting.beep);
    m_editor.setExprItems(&setting.expr);
    updateExpressionView();
    // Loaded also re-enables the setting controls, which a read-only event may have disabled.
    updateButtonStates(Refresh::Loaded);
}

void CWVisualizationAlarm::updateExpressionView()
{
    ui->expressionContents->setExpression(m_editor.getExprItems(), m_currentEvent);
}

void CWVisualizationAlarm::setSettingControlsEnabled(bool enabled)
{
    ui->cmbDuration->setEnabled(enabled);
    ui->cmbEdgeType->setEnabled(enabled);
    ui->edtDuration->setEnabled(enabled);
    ui->chkBeep->setEnabled(enabled);
    ui->chkEvtToggle->setEnabled(enabled);
}

void CWVisualizationAlarm::updateButtonStates(Refresh refresh)
{
    // Events from kPresetTriggerSlots on are read-only: every key, signal button and setting
    // control is disabled, whatever the automaton holds.
    if (m_currentEvent >= kPresetTriggerSlots) {
        for (QPushButton* button : m_signalButtons.keys())
            button->setEnabled(false);
        for (CWVKButton* key : qAsConst(m_keys))
            key->setEnabled(false);
        setSettingControlsEnabled(false);
        return;
    }
    if (refresh == Refresh::Loaded)
        setSettingControlsEnabled(true);

    // In edit mode, an input is enabled if it may replace the selected item, rather than be
    // appended.
    if (m_editMode) {
        const int selected = ui->expressionContents->selectedIndex();
        for (int i = 0; i < kKeyCount; ++i)
            m_keys[i]->setEnabled(m_editor.canInput(selected, kKeys[i].event));
        const bool signalEnabled = m_editor.canInput(selected, TE_SIGNAL);
        for (QPushButton* button : m_signalButtons.keys())
            button->setEnabled(signalEnabled);
        return;
    }
    for (int i = 0; i < kKeyCount; ++i) {
        // Apply is enabled only for a complete expression; every other key is enabled if the
        // automaton would accept its text next.
        const bool enabled = kKeys[i].event == TE_FINISH
                                 ? m_editor.isComplete()
                                 : m_editor.canAccept(kKeys[i].event, QString::fromLatin1(kKeys[i].text));
        m_keys[i]->setEnabled(enabled);
    }
    for (auto it = m_signalButtons.constBegin(); it != m_signalButtons.constEnd(); ++it)
        it.key()->setEnabled(m_editor.canAccept(TE_SIGNAL, it.value()));
}

void CWVisualizationAlarm::resetExpression()
{
    m_editor.reset();
    updateExpressionView();
    updateButtonStates(Refresh::Loaded);
}

// ---- Input ---------------------------------------------------------------------

void CWVisualizationAlarm::btnPressed()
{
    auto* key = qobject_cast<CWVKButton*>(sender());
    if (!key)
        return;
    // Keys carry their kKeys index; an index outside 0..23 is ignored.
    const int index = key->key().toInt();
    if (index < 0 || index >= kKeyCount)
        return;
    // Apply never feeds the automaton; it saves the event on screen if the lone-signal rule
    // allows.
    if (index == kApplyKey) {
        if (singleSignalCheck())
            saveEvent(m_currentEvent);
        return;
    }
    const QString data = QString::fromLatin1(kKeys[index].text);
    if (m_editMode)
        m_editor.modifyItem(ui->expressionContents->selectedIndex(), data);
    else
        m_editor.input(kKeys[index].event, data);
    refreshAfterInput();
}

void CWVisualizationAlarm::btnReleased() {}

void CWVisualizationAlarm::btnSignalClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    const auto found = m_signalButtons.constFind(button);
    if (found == m_signalButtons.constEnd()) {
        ZLOG() << "wrong button clicked";
        return;
    }
    if (m_editMode)
        m_editor.modifyItem(ui->expressionContents->selectedIndex(), found.value());
    else
        m_editor.input(TE_SIGNAL, found.value());
    refreshAfterInput();
}

void CWVisualizationAlarm::refreshAfterInput()
{
    // A lone signal means exactly one item that already forms a complete expression.
    const bool singleSignal = m_editor.getItemCount() == 1 && m_editor.isComplete();
    // m_heldTiming marks which side of the lone-signal state the page is on. The user's timing is
    // stashed once on entering it and restored once on leaving it.
    if (singleSignal && !m_heldTiming) {
        // A lone signal fires on its changes only; the user's own edge and
        // hold time wait here until the expression grows again.
        m_heldTiming = HeldTiming{ui->cmbEdgeType->currentIndex(), ui->edtDuration->text()};
        ui->cmbEdgeType->setCurrentIndex(kEdgeOnChange);
        ui->edtDuration->setText(QStringLiteral("0"));
    } else if (!singleSignal && m_heldTiming) {
        ui->cmbEdgeType->setCurrentIndex(m_heldTiming->edge);
        ui->edtDuration->setText(m_heldTiming->duration);
        m_heldTiming.reset();
    }
    // This comes after the timing swap and before updateButtonStates, whose AfterInput pass leaves
    // these three controls as set here.
    ui->cmbEdgeType->setEnabled(!singleSignal);
    ui->edtDuration->setEnabled(!singleSignal);
    ui->cmbDuration->setEnabled(!singleSignal);
    updateButtonStates(Refresh::AfterInput);
    updateExpressionView();
}

void CWVisualizationAlarm::chkEvtToggleClicked(bool) {}

void CWVisualizationAlarm::chkEdgeTriggerClicked(bool checked)
{
    emit edgeTriggerSettingChanged(checked);
}

void CWVisualizationAlarm::sliderPressed()
{
    m_sliderHeld = true;
}

void CWVisualizationAlarm::sliderReleased()
{
    m_sliderHeld = false;
}

void CWVisualizationAlarm::moveSlider(int x, int y)
{
    // While the user drags a scroll bar, the overlay's own scroll requests are dropped.
    if (m_sliderHeld)
        return;
    ui->expressionScrollArea->verticalScrollBar()->setValue(y);
    ui->expressionScrollArea->horizontalScrollBar()->setValue(x);
}

void CWVisualizationAlarm::editModeEnabled(bool on)
{
    m_editMode = on;
    m_editor.normalizeValues();
    // Loaded re-enables the setting controls and re-evaluates every input for the new mode.
    updateButtonStates(Refresh::Loaded);
    updateExpressionView();
}

// ---- Saving and confirmation ----------------------------------------------------

bool CWVisualizationAlarm::singleSignalCheck()
{
    // A one-item expression may only be saved with the OnChange edge; otherwise a toast is shown
    // and nothing is saved.
    if (m_editor.getItemCount() == 1 && ui->cmbEdgeType->currentIndex() != kEdgeOnChange) {
        showToast(tr("You should be select OnChange for use only one signal"));
        return false;
    }
    return true;
}

void CWVisualizationAlarm::saveEvent(int event)
{
    // The setting is built wholly from what is on screen plus the automaton's items.
    _STAlarmSetting setting;
    setting.enabled = ui->chkEvtToggle->isChecked();
    setting.beep = ui->chkBeep->isChecked();
    setting.edgeMode = ui->cmbEdgeType->currentIndex();
    setting.durationUnit = ui->cmbDuration->currentIndex();
    // An empty hold-time field saves as 0.
    setting.durationVal = ui->edtDuration->text().toInt();
    setting.expr = *m_editor.getExprItems();
    // This only stores the event in the hub; commitTriggerSetting writes it out.
    DataManager::getInstance()->setAlarmEventSetting(event, &setting, false);
    // Said once the file holds it; the hub tells a save that failed.
    if (commitTriggerSetting())
        showToast(tr("Trigger info has been saved"));
}

bool CWVisualizationAlarm::commitTriggerSetting()
{
    DataManager* hub = DataManager::getInstance();
    // Saving any event switches the alarm on as a whole. triggerSettingChanged is emitted whether
    // or not updateAlarmInfo succeeded.
    hub->setAlarmEnabled(true);
    const bool saved = hub->updateAlarmInfo(false);
    emit triggerSettingChanged(true);
    return saved;
}

// The page is unchanged when every control matches the stored event and the expression has the
// same length, with equal type, data and prevState item by item.
bool CWVisualizationAlarm::isUnchanged()
{
    const _STAlarmSetting stored = DataManager::getInstance()->getAlarmEvent(m_currentEvent);
    if (ui->chkEvtToggle->isChecked() != stored.enabled || ui->chkBeep->isChecked() != stored.beep ||
        ui->edtDuration->text().toInt() != stored.durationVal ||
        ui->cmbDuration->currentIndex() != stored.durationUnit || ui->cmbEdgeType->currentIndex() != stored.edgeMode)
        return false;
    const QStack<_ExprItem>& items = *m_editor.getExprItems();
    if (items.size() != stored.expr.size())
        return false;
    for (int i = 0; i < items.size(); ++i) {
        const _ExprItem& a = items.at(i);
        const _ExprItem& b = stored.expr.at(i);
        if (a.type != b.type || a.data != b.data || a.prevState != b.prevState)
            return false;
    }
    return true;
}

void CWVisualizationAlarm::evtNumChanged(int index)
{
    // Edit mode and the overlay selection are dropped before deciding, so a reload starts in
    // append mode.
    m_editMode = false;
    ui->expressionContents->resetSelection();
    confirmChange(index);
}

// Whether a confirmation popup now stands between the user and the change.
bool CWVisualizationAlarm::confirmChange(int index)
{
    // This tests m_currentEvent, the event being left, not the one chosen.
    if (m_currentEvent >= kPresetTriggerSlots) {
        // A policy event is shown read-only: whatever its stored expression
        // looks like, there is nothing to save or lose.
        switchToEvent(index);
        return false;
    }
    // An incomplete expression blocks the move with a toast. The selector goes back silently, and
    // the automaton keeps the unfinished expression.
    if (!m_editor.isComplete()) {
        showToast(tr("Do not save because the expression is not vaild"));
        // Stay on the event whose settings are on screen, so a later save
        // cannot land on another event.
        const QSignalBlocker blocker(ui->cmbEvtNum);
        ui->cmbEvtNum->setCurrentIndex(m_currentEvent);
        updateButtonStates(Refresh::Loaded);
        return false;
    }
    if (isUnchanged()) {
        switchToEvent(index);
        return false;
    }
    // The move is parked here; popupBtnYesClicked or popupBtnNoClicked carries it out.
    m_popup->setText(tr("Unsaved data will be lost.\nIf you want to save, press OK button."));
    m_popup->showPopup();
    m_pendingEvent = index;
    return true;
}

void CWVisualizationAlarm::switchToEvent(int index)
{
    // The new event is set before resetExpression, so its button refresh already applies the new
    // event's read-only rule. The selector is set silently because the popup path arrives here
    // with the selector possibly elsewhere.
    m_currentEvent = index;
    {
        const QSignalBlocker blocker(ui->cmbEvtNum);
        ui->cmbEvtNum->setCurrentIndex(index);
    }
    // The reset clears the automaton and overlay; loadCurrentEvent then fills both from the stored
    // event.
    resetExpression();
    loadCurrentEvent();
}

bool CWVisualizationAlarm::requestLeave()
{
    // True means the popup is open and leaveAlarmPage will come from its answer. Otherwise the
    // page is left now, including when an incomplete expression refused the check.
    if (confirmChange(ui->cmbEvtNum->currentIndex())) {
        m_leavePending = true;
        return true;
    }
    emit leaveAlarmPage();
    return false;
}

void CWVisualizationAlarm::popupBtnYesClicked()
{
    // Yes saves only if the lone-signal rule allows, yet the parked leave or switch goes ahead
    // either way.
    if (singleSignalCheck())
        saveEvent(m_currentEvent);
    if (m_leavePending) {
        m_leavePending = false;
        emit leaveAlarmPage();
    } else {
        switchToEvent(m_pendingEvent);
    }
}

void CWVisualizationAlarm::popupBtnNoClicked()
{
    // No discards the edits and carries out the parked leave or switch.
    showToast(tr("Do not store the trigger info"));
    if (m_leavePending) {
        m_leavePending = false;
        emit leaveAlarmPage();
    } else {
        switchToEvent(m_pendingEvent);
    }
}
