/*
 * Lists the extension modules found in the controller's module slots as radio buttons keyed by
 * module id, and shows the selected module's serial number, version and detail page. Each refresh,
 * updatePart rebuilds the button set: new valid modules get a button, modules no longer reported
 * lose theirs, and a changed serial is copied onto its button. selectModule is the one path that
 * checks a button; it switches the stacked widget to the page whose index equals the module type,
 * writes the labels and passes id and type to that page. The labels are built from fields stored
 * on the button, so retranslate can redo them without reading the status block.
 */
#include "gui/status/cwpageextmoduleinfo.h"

#include "services/viewerlog.h"
#include "gui/controls/touchscroll.h"
#include "gui/status/exqradiobutton.h"
#include "gui/status/extmodulenames.h"
#include "gui/status/iextmodulepage.h"
#include "gui/images/status/statusresources.h"
#include "zavControl/zavcontroller.h"

#include "ui_cwpageextmoduleinfo.h"

#include <QSet>
#include <QVBoxLayout>

namespace {

constexpr int kButtonWidth = 260;
constexpr int kButtonHeight = 56;

const char kButtonStyle[] =
    "QRadioButton{width:260px;height:56px;color:white;font-size:14pt;background:#292741;}"
    "QRadioButton::indicator{width:20px;height:20px;margin-left:7px;margin-right:10px;border-radius:10px;}"
    "QRadioButton::indicator:unchecked{border:3px solid darkgray;background:black;}"
    "QRadioButton::indicator:checked{border:3px solid darkgray;background:darkblue;}";

// A text field of the status block, up to its first zero byte.
QString fieldText(const char* field, int size)
{
    // qstrnlen stops at size bytes, so a field with no zero byte gives all of its bytes; a 12-byte
    // serial filled to the end becomes 12 characters.
    return QString::fromUtf8(field, int(qstrnlen(field, std::size_t(size))));
}

}  // namespace

CWPageExtModuleInfo::CWPageExtModuleInfo(QWidget* parent) : IPage(parent), ui(new Ui::CWPageExtModuleInfo)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    // The module buttons are added to this layout; its item order decides which button
    // removeButton selects next.
    m_layout = new QVBoxLayout(ui->extModuleListContents);
    QWidget* viewport = ui->extModuleListScrollArea->viewport();
    viewport->setAttribute(Qt::WA_AcceptTouchEvents);
    zav::gui::grabTouchScrolling(viewport);
}

CWPageExtModuleInfo::~CWPageExtModuleInfo()
{
    delete ui;
}

int CWPageExtModuleInfo::currentDetailIndex() const
{
    return ui->stack->currentIndex();
}

QString CWPageExtModuleInfo::serialText() const
{
    return ui->labSN->text();
}

QString CWPageExtModuleInfo::versionText() const
{
    return ui->labVer->text();
}

void CWPageExtModuleInfo::enter(EN_PAGES previous)
{
    Q_UNUSED(previous)
    updatePart();
}

void CWPageExtModuleInfo::leave() {}

void CWPageExtModuleInfo::retranslate()
{
    ui->retranslateUi(this);
    // The shown module's labels follow the language at once.
    for (const ExQRadioButton* button : qAsConst(m_buttons))
        if (button->isChecked())
            showModuleLabels(button);
}

void CWPageExtModuleInfo::updatePart()
{
    QSet<int> present;
    bool changed = false;
    for (int slot = 0; slot < kExtModuleSlots; ++slot) {
        const std::optional<EXT_MODULE_INFO_s> module = ZAVController::getExtModuleInfo(slot);
        // Id 0 marks an empty slot. A slot skipped here, or by either check below, never enters
        // present, so any button it had is removed further down.
        if (!module || module->id == 0)
            continue;
        const QString sn = fieldText(module->sn, kSerialBytes);
        if (sn.isEmpty()) {
            ZLOG() << "id is not Zero but sn is empty!";
            continue;
        }
        if (module->type >= kExtModuleTypeCount)
            continue;  // a type without a name or detail page counts as absent
        const int id = int(module->id);
        present.insert(id);
        ExQRadioButton* button = m_buttons.value(id);
        if (!button) {
            button = createButton(*module, sn);
            // createButton has already inserted the new button, so a size of 1 means it is the
            // only one: the first module found is selected, and modules found later are not.
            if (m_buttons.size() == 1)
                selectModule(button);
            changed = true;
        } else if (button->sn != sn) {
            button->sn = sn;
            if (button->isChecked())
                selectModule(button);
        }
    }
    // keys() returns a copy, so removing buttons inside this loop does not disturb the iteration.
    for (int id : m_buttons.keys())
        if (!present.contains(id)) {
            removeButton(id);
            changed = true;
        }
    if (changed)
        m_layout->setAlignment(Qt::AlignTop);
    // The buttons share one parent and are auto-exclusive, so at most one is checked; its detail
    // page is refreshed on every cycle, not only when selected.
    for (ExQRadioButton* button : qAsConst(m_buttons))
        if (button->isChecked()) {
            updateDetailPage(button->id, button->type);
            break;
        }
}

ExQRadioButton* CWPageExtModuleInfo::createButton(const EXT_MODULE_INFO_s& module, const QString& sn)
{
    // The type indexes the name table; updatePart has already rejected types at or above
    // kExtModuleTypeCount.
    auto* button = new ExQRadioButton(QString::fromLatin1(EXT_MODULE_TYPE_NAME[module.type]),
                                      ui->extModuleListContents);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->sn = sn;
    button->version = fieldText(module.version, kVersionBytes);
    button->picVersion = std::int16_t(module.picVersion);
    button->id = int(module.id);
    button->type = int(module.type);
    connect(button, &QRadioButton::clicked, this, &CWPageExtModuleInfo::btnExtModuleClicked);
    button->setStyleSheet(QLatin1String(kButtonStyle));
    m_layout->addWidget(button);
    // updatePart calls this only for an id missing from the map, so no entry is overwritten.
    m_buttons.insert(button->id, button);
    return button;
}

void CWPageExtModuleInfo::removeButton(int id)
{
    // The caller passes an id taken from the map's keys, so the take always finds a button.
    ExQRadioButton* button = m_buttons.take(id);
    const bool wasChecked = button->isChecked();
    for (int index = 0; index < m_layout->count(); ++index) {
        QLayoutItem* item = m_layout->itemAt(index);
        if (item->widget() != button)
            continue;
        // Only the layout item is deleted here; the button itself is deleted on the next line.
        delete m_layout->takeAt(index);
        break;
    }
    delete button;
    // If the removed button was checked, the first remaining button in layout order is selected.
    // When none remain, the labels and the detail page keep the last module's values.
    if (wasChecked && m_layout->count() > 0)
        if (auto* first = qobject_cast<ExQRadioButton*>(m_layout->itemAt(0)->widget()))
            selectModule(first);
}

void CWPageExtModuleInfo::btnExtModuleClicked()
{
    if (auto* button = qobject_cast<ExQRadioButton*>(sender()))
        selectModule(button);
}

void CWPageExtModuleInfo::selectModule(ExQRadioButton* button)
{
    button->setChecked(true);
    // The stack page index equals the module type, so type 1 shows page 1.
    if (ui->stack->currentIndex() != button->type)
        ui->stack->setCurrentIndex(button->type);
    showModuleLabels(button);
    updateDetailPage(button->id, button->type);
}

void CWPageExtModuleInfo::showModuleLabels(const ExQRadioButton* button)
{
    ui->labSN->setText(QStringLiteral("SN : ") + button->sn);
    QString version = tr("Ver : ") + button->version;
    if (button->type == EXT_MODULE_CANLIN) {
        const int v = button->picVersion;
        // The digits are taken in decimal: 123 gives "v1.23", 5 gives "v0.05", 1234 gives
        // "v12.34".
        version += QStringLiteral(", pic : ") + QString::asprintf("v%01d.%01d%01d", v / 100, (v % 100) / 10, v % 10);
    }
    ui->labVer->setText(version);
}

void CWPageExtModuleInfo::updateDetailPage(int id, int type)
{
    QWidget* page = ui->stack->currentWidget();
    if (!page)
        return;
    // Only direct children of the current page are searched; a page with no IExtModulePage child
    // is not updated.
    if (auto* details = page->findChild<IExtModulePage*>(QString(), Qt::FindDirectChildrenOnly))
        details->updatePart(id, type);
}
