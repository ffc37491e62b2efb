#pragma once

#include <QWidget>

class QMouseEvent;

namespace Ui {
class CWGraphMenuPopup;
}

// The menu of a long-pressed chart: split the chart area into one more
// chart, or remove the pressed chart. A transparent overlay as large as its
// owner with one two-button panel the owner places at the press point.
// Every close enables both buttons again, so the owner decides the enabling
// afresh at each opening.
class CWGraphMenuPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWGraphMenuPopup(QWidget* parent = nullptr);
    ~CWGraphMenuPopup() override;

    void movePanel(int x, int y);
    int getPanelWidth() const;
    int getPanelHeight() const;
    void setSplitChartEnabled(bool enabled);
    void setRemoveChartEnabled(bool enabled);
    void closePopup();
    void retranslate();

signals:
    void splitChart();
    void removeChart();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void btnSplitChartClicked();
    void btnRemoveChartClicked();

private:
    Ui::CWGraphMenuPopup* ui;  // owned
};
