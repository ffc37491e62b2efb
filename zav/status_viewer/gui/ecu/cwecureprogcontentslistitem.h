#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class CWEcuReprogContentsListItem;
}

// One row of the ECU reprogramming page's menu list: the menu's name, a
// progress bar coloured by the menu's kind, the amount transferred, the
// engine's state name and last message, and the elapsed time. A tap on the
// bar emits reprogramItemSelected() (start or cancel), a tap on the message
// box showMenuLog(); the page finds the row as the signal's sender.
class CWEcuReprogContentsListItem : public QWidget {
    Q_OBJECT
public:
    explicit CWEcuReprogContentsListItem(QWidget* parent = nullptr);
    ~CWEcuReprogContentsListItem() override;

    // (Re)starts the row for one menu: type 1 area, 2 function, 0 none.
    void setContents(int menuId, int type, QString& name);
    // One state report of a run: elapsed seconds, total and done KB, the
    // engine's state code (EN_APP_STATE) and message.
    void setReprogrammingState(int elapsedTime, int totSize, int curSize, int msg1, QString msg2);
    void setElapsedTime(int seconds);

    int getMenuId() const { return m_menuId; }
    int getType() const { return m_type; }
    QString getItemName() const;
    QString getElapsedTime() const { return m_elapsedTime; }

    // The look of a type: the progress bar's style sheet, the bar's value
    // after setContents and whether the bar takes taps.
    struct TypeLook {
        QString styleSheet;
        int value;
        bool enabled;
        bool known;
    };
    static TypeLook lookOf(int type);
    // curSize in totSize in per cent, truncated toward zero (totSize != 0).
    static int percentOf(int totSize, int curSize);
    // A message longer than 30 characters: its first 30 and "..".
    static QString shortMessage(const QString& message);
    static QString elapsedText(int seconds);

    // The form's texts; a row set up for a menu shows only its own texts.
    void retranslate();

signals:
    void reprogramItemSelected();
    void showMenuLog();

private slots:
    void btnReprogramClicked();
    void btnShowLogClicked();

private:
    Ui::CWEcuReprogContentsListItem* ui;  // owned
    int m_type = 0;                       // ReprogMenuKind
    int m_menuId = 0;
    QString m_itemName;
    QString m_elapsedTime;
    bool m_hasContents = false;
};
