#pragma once

#include "gui/status/iextmodulepage.h"

#include <QString>

#include <array>

class QCheckBox;
class QPushButton;

namespace Ui {
class CWExtThermoInfo;
}

// The detail page of a thermocouple (type 0) or analog (type 1) extension
// module: ten channel rows with the collect flag, the latest value from the
// data hub's value group of the module and its unit.
class CWExtThermoInfo : public IExtModulePage {
    Q_OBJECT
public:
    static constexpr int kRows = 10;

    // The widgets of one row.
    struct ThermoInfoUi {
        QPushButton* channel = nullptr;
        QCheckBox* collect = nullptr;
        QPushButton* value = nullptr;
        QPushButton* unit = nullptr;
    };
    // The data of one row while it is written.
    struct ThermoInfoData {
        QString name;
        bool enabled = false;
        bool reported = false;  // the module's group holds a value of the channel
        double value = 0;
        QString unit;
    };

    explicit CWExtThermoInfo(QWidget* parent = nullptr);
    ~CWExtThermoInfo() override;

    void updatePart(int id, int type) override;
    void setUiInfo(const ThermoInfoUi& row, const ThermoInfoData& data, int type);
    void clearRow(const ThermoInfoUi& row);

protected:
    // A language loaded after the page was built reaches its column captions
    // here; the rows keep the module's values.
    void changeEvent(QEvent* event) override;

private:
    Ui::CWExtThermoInfo* ui;  // owned
    std::array<ThermoInfoUi, kRows> m_rows;
};
