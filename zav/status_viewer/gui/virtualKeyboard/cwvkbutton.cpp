/*
 * Sets up the key button from its form; frees form with it.
 */
#include "cwvkbutton.h"

#include "ui_cwvkbutton.h"

CWVKButton::CWVKButton(QWidget* parent) : QPushButton(parent), ui(new Ui::CWVKButton)
{
    ui->setupUi(this);
}

CWVKButton::~CWVKButton()
{
    delete ui;
}
