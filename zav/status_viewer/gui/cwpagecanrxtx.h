#pragma once

#include "gui/cwpageplaceholder.h"
#include "rawcandata.h"

namespace Ui {
class CWPageCANRxTx;
}

// The CAN receive/transmit test page.
// This build shows the page's title and answers the calls the main window
// makes on it.
class CWPageCANRxTx : public CWPagePlaceholder {
    Q_OBJECT
public:
    explicit CWPageCANRxTx(QWidget* parent = nullptr);
    ~CWPageCANRxTx() override;


    int frameCount() const { return m_frames; }

public slots:
    void retranslate() override;
    void CAN_RXTXSlot(RawCanData data);

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    Ui::CWPageCANRxTx* ui;  // owned
    int m_frames = 0;
};
