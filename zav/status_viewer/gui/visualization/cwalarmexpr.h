#pragma once

#include "parser/trigger/triggersetting.h"

#include <QList>
#include <QStack>
#include <QWidget>

namespace Ui {
class CWAlarmExpr;
}

// Draws the trigger expression being edited on the alarm setting page, left
// to right in lines that break before each logic operator (indented 20 px per
// open parenthesis), and lets the user select one item (not a parenthesis)
// to edit in place. Grows with its contents inside the page's scroll area,
// never below the size it had at its first paint, and after each paint
// reports where the expression ends so the page can scroll there.
//
// The overlay keeps its own copy of the items: the page's editor replaces its
// stack object when an event is loaded, so a pointer kept here could dangle.
// The page hands a fresh copy after every change.
//
// GUI thread only.
class CWAlarmExpr : public QWidget {
    Q_OBJECT
public:
    // One drawn item: its box and its index in the expression.
    struct HitEntry {
        int left;
        int top;
        int width;
        int height;
        int index;
    };

    explicit CWAlarmExpr(QWidget* parent = nullptr);
    ~CWAlarmExpr() override;

    // Copies the items (null: nothing to draw) and the number of the event
    // they belong to; schedules a repaint.
    void setExpression(const QStack<_ExprItem>* items, int eventIndex);
    int selectedIndex() const { return m_selected; }
    void resetSelection() { m_selected = -1; }
    void clearSelection();

    const QList<HitEntry>& hitList() const { return m_hitList; }
    int eventIndex() const { return m_eventIndex; }
    QSize baseSize() const { return QSize(m_baseWidth, m_baseHeight); }

    // The text an item is drawn with (the names of signals come from the data
    // hub: the policy's for events 8 and up, the preset's otherwise).
    static QString itemText(const _ExprItem& item, int eventIndex, bool raw);
    // The box colour of an item kind.
    static QColor kindColor(int kind);

signals:
    void screenUpdated(int x, int y);
    void editModeEnabled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int drawItem(QPainter& painter, int x, int y, const QColor& color, const QString& text, int index);

    Ui::CWAlarmExpr* ui;  // owned
    bool m_hasItems = false;
    QStack<_ExprItem> m_items;  // copy of the editor's items
    QList<HitEntry> m_hitList;
    int m_eventIndex = 0;
    int m_selected = -1;
    int m_baseWidth = 0;
    int m_baseHeight = 0;
};
