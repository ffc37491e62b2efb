#pragma once

#include "datahub/rawcandata.h"

#include <QString>
#include <QWidget>

class RawCanTableModel;

namespace Ui {
class CWVisualizationCanView;
}

// How the raw CAN view lists frames.
enum EN_CAN_VIEW_MODE : int {
    CAN_VIEW_BY_ID = 0,    // one row per identifier, updated in place
    CAN_VIEW_BY_TIME = 1,  // one row per frame, newest first
};

// The raw CAN frame table of the visualization page: time, identifier,
// length and data of the frames the live-data link delivers, newest first,
// at most kMaxRows rows (RawCanTableModel keeps them). Frames that arrive
// while the view is paused or not on screen are dropped, never queued;
// showingChanged tells the live-data link when that starts and ends, so it
// need not carry them to this thread meanwhile.
//
// GUI thread only.
class CWVisualizationCanView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 1000;

    explicit CWVisualizationCanView(QWidget* parent = nullptr);
    ~CWVisualizationCanView() override;

    void addCanData(RawCanData data);
    void toggleViewMode(EN_CAN_VIEW_MODE mode);

    EN_CAN_VIEW_MODE viewMode() const { return m_viewMode; }
    bool isPlaying() const { return m_playing; }
    // On screen and playing: frames handed to addCanData are listed.
    bool isShowingFrames() const { return m_playing && isVisible(); }
    RawCanTableModel* model() const { return m_model; }
    void retranslate();

    // The texts of the table's columns for one frame.
    static QString idText(quint32 id);
    static QString dataText(const QByteArray& data);
    static QString timeText(const QDateTime& time);

signals:
    // isShowingFrames() changed.
    void showingChanged(bool showing);

public slots:
    void togglePausePlay();
    void radioIDClicked();
    void radioTimeClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void installRowHeader();
    void setColumnWidths();
    void tellShowing();

    Ui::CWVisualizationCanView* ui;  // owned
    RawCanTableModel* m_model;       // child
    EN_CAN_VIEW_MODE m_viewMode = CAN_VIEW_BY_ID;
    bool m_playing = true;
    bool m_toldShowing = false;  // what showingChanged last told
};
