#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "gui/virtualKeyboard/tesuautomata.h"

class CWVKButton;
class QLabel;
class QLineEdit;
class QTimer;

namespace Ui {
class CWVirtualKeyboard;
}

// The one on-screen keyboard: a 1024 x 286 panel at the bottom of the main
// window that types into the line edit holding the focus (the target). Keys
// never take the focus. Character keys go to the target as input-method
// commits; Backspace, Delete and the arrows as key presses. In the Korean
// layouts the jamo keys are composed into syllables by TESUAutomata: the
// current Hangul run (compositionBuffer) stands just before the target's
// cursor and is rewritten whole on every jamo.
//
// Holding a key repeats it: the first repetition 1.2 s after the press, then
// every 100 ms.
//
// A character that would make the target longer than its maxLength is
// refused whole (a Hangul jamo included, which would otherwise take a
// character of the text before the cursor for its syllable): the target
// keeps its text and a notice above the keyboard says that it is full.
class CWVirtualKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit CWVirtualKeyboard(QWidget* parent = nullptr);
    ~CWVirtualKeyboard() override;

    // Makes edit (a QLineEdit; anything else clears the target) the target.
    void setTargetEdit(QWidget* edit);
    // Ends the current Hangul run.
    void resetInput();

    QLineEdit* targetEdit() const { return m_target.data(); }
    // The "field is full" notice (a child of the keyboard's parent).
    QLabel* fullNotice() const { return m_fullNotice; }
    bool isKorean() const { return m_korean; }
    bool isShifted() const { return m_shift; }
    const QList<CWVKButton*>& keys() const { return m_keys; }

public slots:
    void vkPressed();
    void vkReleased();
    void vkClicked();
    void timeOver();
    void cursorPositionChanged(int oldPos, int newPos);

signals:
    void returnPressed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void updateKeyLayout();
    void processKey(const QString& key);
    void sendKey(int qtKey);
    void sendCommit(const QString& text, int replaceLength);
    void trackCursor(bool on);
    // The characters the target can still take (its selection counts as free).
    int roomInTarget() const;
    // The length the Hangul run would have after jamo, without changing it.
    int runLengthWith(QChar jamo) const;
    void showFullNotice();

    Ui::CWVirtualKeyboard* ui;  // owned
    bool m_shift = false;
    bool m_korean = false;
    int compositionLength = 0;
    int m_repeatTicks = 0;
    QString compositionBuffer;
    TESUAutomata m_automata;
    // Not owned: a target destroyed while the keyboard has it reads as null.
    QPointer<QLineEdit> m_target;
    QList<CWVKButton*> m_keys;  // children of panVK; index i is key i + 1
    QTimer* m_repeatTimer;      // child
    QString m_heldKey;
    // The jamo and backspaces of the current run, to foresee its next length.
    QString m_runKeys;
    QLabel* m_fullNotice = nullptr;  // child of the parent widget, or of this keyboard without one
    QTimer* m_fullNoticeTimer;       // child
};
