#pragma once

#include "datahub/rawcandata.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QStandardItemModel;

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
// at most kMaxRows rows. Frames that arrive while the view is paused or not
// on screen are dropped, never queued.
//
// By identifier, finding a frame's row is a hash lookup: rows are only ever
// inserted at the top and cut from the bottom, so a row's index is the
// number of rows inserted after it (the insert counter minus the row's own
// insert number).
//
// GUI thread only.
class CWVisualizationCanView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 1000;
    // Rows kept when an insertion goes past kMaxRows.
    static constexpr int kRowsAfterTrim = 999;

    explicit CWVisualizationCanView(QWidget* parent = nullptr);
    ~CWVisualizationCanView() override;

    void addCanData(RawCanData data);
    void toggleViewMode(EN_CAN_VIEW_MODE mode);

    EN_CAN_VIEW_MODE viewMode() const { return m_viewMode; }
    bool isPlaying() const { return m_playing; }
    QStandardItemModel* model() const { return m_model; }
    void retranslate();

    // The texts of the table's columns for one frame.
    static QString idText(quint32 id);
    static QString dataText(const QByteArray& data);
    static QString timeText(const QDateTime& time);

public slots:
    void togglePausePlay();
    void radioIDClicked();
    void radioTimeClicked();

private:
    void insertRow(const RawCanData& data, const QString& id);
    void updateRow(int row, const RawCanData& data);
    void setColumnWidths();
    void clearRows();
    const QString& currentTimeText();

    Ui::CWVisualizationCanView* ui;  // owned
    QStandardItemModel* m_model;     // child
    EN_CAN_VIEW_MODE m_viewMode = CAN_VIEW_BY_ID;
    bool m_playing = true;

    qint64 m_insertCount = 0;          // rows inserted since the table was last emptied
    QHash<quint32, qint64> m_rowOfId;  // by identifier: identifier -> its row's insert number
    qint64 m_timeTextSecond = -1;      // the second m_timeText was made for
    QString m_timeText;
};
