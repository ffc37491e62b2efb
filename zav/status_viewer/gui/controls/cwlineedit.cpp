/*
 * Selects all the text when focus is gained, and again on the first press after that.
 */
#include "cwlineedit.h"

#include "ui_cwlineedit.h"

CWLineEdit::CWLineEdit(QWidget* parent) : QLineEdit(parent), ui(new Ui::CWLineEdit)
{
    ui->setupUi(this);
}

CWLineEdit::~CWLineEdit()
{
    delete ui;
}

void CWLineEdit::focusInEvent(QFocusEvent* event)
{
    selectAll();
    selectAllOnPress = true;
    QLineEdit::focusInEvent(event);
    emit focussed(true);
}

void CWLineEdit::mousePressEvent(QMouseEvent* event)
{
    // Selects again after the base press, which would otherwise place the cursor and drop the
    // selection.
    QLineEdit::mousePressEvent(event);
    if (selectAllOnPress) {
        selectAll();
        selectAllOnPress = false;
    }
}
