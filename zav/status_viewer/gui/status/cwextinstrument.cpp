/*
 * Builds the instrument module's detail page from its form; module updates leave the page
 * unchanged.
 */
#include "gui/status/cwextinstrument.h"

#include "ui_cwextinstrument.h"

CWExtInstrument::CWExtInstrument(QWidget* parent) : IExtModulePage(parent), ui(new Ui::CWExtInstrument)
{
    ui->setupUi(this);
}

CWExtInstrument::~CWExtInstrument()
{
    delete ui;
}

void CWExtInstrument::updatePart(int id, int type)
{
    Q_UNUSED(id)
    Q_UNUSED(type)
}
