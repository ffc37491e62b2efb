#pragma once

#include "gui/status/iextmodulepage.h"

#include <QString>

#include <array>

class QPushButton;

namespace Ui {
class CWExtCanInfo;
}

// The data of one row of the CAN/LIN table while it is written.
struct CanRowData {
    QString name;
    int size = 0;      // MiB
    double rate = -1;  // per cent; -1 none
    int scope = 2;     // index into COLLECTION_SCOPE_NAME
};

// The detail page of a CAN/LIN extension module: its channels 11-18 (CAN1-4,
// then LIN1-4) with logged volume, bus load and the policy's collection scope.
class CWExtCanInfo : public IExtModulePage {
    Q_OBJECT
public:
    static constexpr int kRows = 8;
    static constexpr int kFirstChannel = 11;  // status-block and policy number of row 0
    static constexpr int kCanRows = 4;

    explicit CWExtCanInfo(QWidget* parent = nullptr);
    ~CWExtCanInfo() override;

    void updatePart(int id, int type) override;
    void setRow(int row, const CanRowData& data);
    void clearRow(int row);

protected:
    // A language loaded after the page was built reaches its column captions
    // here; the rows keep the module's values.
    void changeEvent(QEvent* event) override;

private:
    struct RowCells {
        QPushButton* channel = nullptr;
        QPushButton* size = nullptr;
        QPushButton* rate = nullptr;
        QPushButton* mode = nullptr;
    };
    std::array<int, kRows> channelScopes() const;

    Ui::CWExtCanInfo* ui;  // owned
    std::array<RowCells, kRows> m_rows;
};
