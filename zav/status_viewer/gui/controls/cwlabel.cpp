/*
 * Sets up a caption from its form and makes it transparent to mouse events.
 */
#include "cwlabel.h"

#include "ui_cwlabel.h"

CWLabel::CWLabel(QWidget* parent) : QLabel(parent), ui(new Ui::CWLabel)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CWLabel::~CWLabel()
{
    delete ui;
}
