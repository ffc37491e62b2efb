#pragma once

#include "gui/cwpageplaceholder.h"

namespace Ui {
class CWPageSetting;
}

// The settings page: device settings and storage choice.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageSetting : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageSetting(QWidget* parent = nullptr);
    ~CWPageSetting() override;

    void setStorageEnvSetting(bool sdMounted);
    void initStorage(int storage);

public slots:
    void retranslate() override;

signals:
    void reqChangePage(EN_PAGES enPage);
    void languageSettingChanged(int language);
    void shutdownTimeChanged(int code);
    void startOTAPopupUI();
    void unmountSDCardSignal(int value);
    void unMountSdCard();
    void update_IndicatorStorageType(int type);

private:
    Ui::CWPageSetting* ui;  // owned
};
