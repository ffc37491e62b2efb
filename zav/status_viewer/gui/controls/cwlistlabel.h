#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

// Shows one of several icon-and-text pairs, chosen by index, in two fixed
// rectangles (state displays of the top bar and the Wi-Fi list). The pixmaps
// belong to the caller. An index outside the pairs (negative included) shows
// no pair, only the style's background.
class CWListLabel : public QWidget {
    Q_OBJECT
public:
    explicit CWListLabel(QWidget* parent = nullptr);

    void addItem(QPixmap* pixmap, QString text);
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    void setIconRect(int x, int y, int width, int height) { m_iconRect = QRect(x, y, width, height); }
    void setTextRect(int x, int y, int width, int height) { m_textRect = QRect(x, y, width, height); }

    // Whether the current index selects a pair that is drawn.
    bool hasCurrentItem() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_index = 0;
    QRect m_iconRect;
    QRect m_textRect;
    QList<QPixmap*> m_pixmaps;  // not owned
    QList<QString> m_texts;     // entry i belongs to pixmap i
};
