#pragma once

#include "ecuReprogram/reprograminfo.h"

#include <QMap>
#include <QString>
#include <QWidget>

namespace Ui {
class CWEcuReprogListItem;
}

// One row of the ECU reprogramming page's package list: a package's number,
// name, version, date, protocol, CAN channel and source in seven boxes, and
// a button that asks the page to show the package's run history. The row
// decides nothing; the page fills it and finds it as the sender of
// showHistory().
class CWEcuReprogListItem : public QWidget {
    Q_OBJECT
public:
    explicit CWEcuReprogListItem(QWidget* parent = nullptr);
    ~CWEcuReprogListItem() override;

    // Shows a package: info.no, its texts and source name; the history
    // button is enabled exactly when info.hasHistory. Keeps a copy of the
    // menus and the package key.
    void setReprogInfo(ReprogInfo& info, QMap<int, ReprogMenuItem>& menus, QString& path);
    void setSelected(bool selected);
    // The page enables the button after a run of the package has ended.
    void setHistoryEnabled(bool enabled);
    bool isHistoryEnabled() const;

    QString getName() const;
    QString getVersion() const;
    QString& getPath() { return m_path; }
    QMap<int, ReprogMenuItem>& getMenus() { return m_menus; }

    // The form's title texts; a filled row shows the package's own texts and
    // its source in the language shown.
    void retranslate();

    // What the From box shows for a source: its folder's name ("server",
    // "sd", "pc") in the language shown; empty for an unknown source.
    static QString sourceText(int source);

signals:
    void showHistory();

private slots:
    void btnHistoryClicked();

private:
    Ui::CWEcuReprogListItem* ui;  // owned
    QString m_path;               // package key, e.g. "sd/3"
    QMap<int, ReprogMenuItem> m_menus;
    bool m_filled = false;
    int m_source = -1;
};
