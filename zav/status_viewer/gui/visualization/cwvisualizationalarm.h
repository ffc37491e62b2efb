#pragma once

#include "alarmTriggerLib/alarmtriggerfsm.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class CWQPopup;
class CWVKButton;
class QPushButton;
class QStyledItemDelegate;
class QVBoxLayout;

namespace Ui {
class CWVisualizationAlarm;
}

// The trigger (alarm) setting page of the visualization page: sixteen event
// slots, 0-7 of the current preset (editable) and 8-15 of the collection
// policy (read-only). An event has an enabled switch, a beep switch, an edge
// mode, a hold time and an expression, which the user composes with a
// 24-key keypad and one button per plotted signal. Every key goes through the
// expression automaton, and only the keys it would accept are enabled. The
// expression overlay draws the expression and lets the user select an item
// to change in place (edit mode).
//
// Whatever is saved goes to the event whose settings are on screen: an event
// change refused because the expression is incomplete puts the event selector
// back on that event. A read-only policy event is never held on screen that
// way: nothing of it can be edited, so the selector always moves on.
//
// GUI thread only.
class CWVisualizationAlarm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyCount = 24;
    static constexpr int kApplyKey = 23;
    static constexpr int kSignalNameLimit = 60;

    // One keypad key: the text it sends, its input kind, its image name.
    struct KeyInfo {
        const char* text;
        TriggerExprEvent event;
        const char* image;
    };
    static const KeyInfo kKeys[kKeyCount];

    explicit CWVisualizationAlarm(QWidget* parent = nullptr);
    ~CWVisualizationAlarm() override;

    void loadAlarmPage();
    bool requestLeave();
    void resetExpression();
    // Stores the settings in the file; false when they could not be.
    bool commitTriggerSetting();
    void retranslate();

    // For tests and the container.
    int currentEvent() const { return m_currentEvent; }
    bool isEditMode() const { return m_editMode; }
    AlarmTriggerFSM* editor() { return &m_editor; }
    QList<CWVKButton*> keys() const { return m_keys; }
    QList<QPushButton*> signalButtons() const { return m_signalButtons.keys(); }
    CWQPopup* popup() const { return m_popup; }

signals:
    void leaveAlarmPage();
    void triggerSettingChanged(bool enabled);
    void edgeTriggerSettingChanged(bool enabled);

public slots:
    void chkEvtToggleClicked(bool checked);
    void chkEdgeTriggerClicked(bool checked);
    void btnPressed();
    void btnReleased();
    void btnSignalClicked();
    void sliderPressed();
    void sliderReleased();
    void moveSlider(int x, int y);
    void editModeEnabled(bool on);
    void evtNumChanged(int index);
    void popupBtnYesClicked();
    void popupBtnNoClicked();

private:
    enum class Refresh { Loaded, AfterInput };
    // The edge and hold time the user had chosen when a lone signal forced
    // "OnChange" and 0; given back once the expression grows past it.
    struct HeldTiming {
        int edge;
        QString duration;
    };

    void rebuildSignalButtons();
    void loadCurrentEvent();
    void updateExpressionView();
    void updateButtonStates(Refresh refresh);
    void refreshAfterInput();
    bool singleSignalCheck();
    void saveEvent(int event);
    bool isUnchanged();
    bool confirmChange(int index);
    void switchToEvent(int index);
    void setSettingControlsEnabled(bool enabled);
    void showToast(const QString& text);

    Ui::CWVisualizationAlarm* ui;             // owned
    QList<CWVKButton*> m_keys;                // children of panBtn, in keypad order
    QMap<QPushButton*, int> m_signalButtons;  // signal button -> signal key
    QVBoxLayout* m_signalLayout = nullptr;    // on signalListContents
    AlarmTriggerFSM m_editor;
    QStyledItemDelegate* m_delegate;  // child, shared by the three combo boxes
    CWQPopup* m_popup;                // child
    bool m_sliderHeld = false;
    bool m_editMode = false;
    bool m_leavePending = false;
    int m_currentEvent = 0;
    int m_pendingEvent = 0;
    std::optional<HeldTiming> m_heldTiming;
};
