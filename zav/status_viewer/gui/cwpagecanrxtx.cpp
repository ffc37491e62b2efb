/*
 * Builds the CAN test page's form with painting off until enter() turns it on, and counts each
 * received frame without showing it.
 */
#include "gui/cwpagecanrxtx.h"

#include "ui_cwpagecanrxtx.h"

CWPageCANRxTx::CWPageCANRxTx(QWidget* parent) : CWPagePlaceholder(PAGE_CAN_RX_TX, parent), ui(new Ui::CWPageCANRxTx)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageCANRxTx::~CWPageCANRxTx()
{
    delete ui;
}

void CWPageCANRxTx::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageCANRxTx::CAN_RXTXSlot(RawCanData data)
{
    Q_UNUSED(data)
    ++m_frames;
}
