/*
 * Builds the network page's form with painting off until entered; password answers and popup moves
 * for the on-screen keyboard are only reported to the placeholder observer.
 */
#include "gui/cwpagenetwork.h"

#include "ui_cwpagenetwork.h"

CWPageNetwork::CWPageNetwork(QWidget* parent) : CWPagePlaceholder(PAGE_NETWORK, parent), ui(new Ui::CWPageNetwork)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageNetwork::~CWPageNetwork()
{
    delete ui;
}

void CWPageNetwork::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageNetwork::applyPassword(QString password)
{
    Q_UNUSED(password)  // never kept: the page that joins networks is not built yet
    noteCall(QStringLiteral("applyPassword"));
}

void CWPageNetwork::cancelPassword()
{
    noteCall(QStringLiteral("cancelPassword"));
}

void CWPageNetwork::moveAddWifiPopup(bool keyboardShown)
{
    // The flag is written as a digit: keyboardShown true reports "moveAddWifiPopup 1", false
    // "moveAddWifiPopup 0".
    noteCall(QStringLiteral("moveAddWifiPopup %1").arg(keyboardShown ? 1 : 0));
}

void CWPageNetwork::movePassPopup(bool keyboardShown)
{
    noteCall(QStringLiteral("movePassPopup %1").arg(keyboardShown ? 1 : 0));
}
