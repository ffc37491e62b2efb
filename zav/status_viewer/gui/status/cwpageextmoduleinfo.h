#pragma once

#include "common/status_block.h"
#include "gui/shell/ipage.h"

#include <QMap>

class ExQRadioButton;
class QVBoxLayout;

namespace Ui {
class CWPageExtModuleInfo;
}

// The extension-module page: one button per module the engine lists in the
// status block's four module slots, and the details of the selected module
// (serial number, version and its type's detail page). Left only through the
// shell's back action.
class CWPageExtModuleInfo : public IPage {
    Q_OBJECT
public:
    static constexpr int kSerialBytes = 12;
    static constexpr int kVersionBytes = 41;

    explicit CWPageExtModuleInfo(QWidget* parent = nullptr);
    ~CWPageExtModuleInfo() override;

    // The module buttons by id (tests and the shell's screenshots).
    const QMap<int, ExQRadioButton*>& moduleButtons() const { return m_buttons; }
    int currentDetailIndex() const;
    QString serialText() const;
    QString versionText() const;

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void updatePart() override;

private slots:
    void btnExtModuleClicked();

private:
    ExQRadioButton* createButton(const EXT_MODULE_INFO_s& module, const QString& sn);
    void removeButton(int id);
    void selectModule(ExQRadioButton* button);
    void showModuleLabels(const ExQRadioButton* button);
    void updateDetailPage(int id, int type);

    Ui::CWPageExtModuleInfo* ui;           // owned
    QVBoxLayout* m_layout;                 // on extModuleListContents
    QMap<int, ExQRadioButton*> m_buttons;  // by module id; the buttons are children of the list
};
