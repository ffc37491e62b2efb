#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class CWInputVehicleInfoPopup;
}

// The popup in which the user types a team name, a management number and a
// vehicle model to ask the collection server for matching vehicles. OK is
// enabled when at least one field holds two or more characters and none holds
// exactly one (white space at either end not counted); it emits the query
// "team,management number,vehicle model" (untrimmed texts, empty fields kept).
class CWInputVehicleInfoPopup : public QWidget {
    Q_OBJECT
public:
    explicit CWInputVehicleInfoPopup(QWidget* parent = nullptr);
    ~CWInputVehicleInfoPopup() override;

    // Empties the fields and shows the popup.
    void showPopup();
    void retranslate();

signals:
    void requestVehicleInfo(QString queryStr);

private slots:
    void btnOkClicked();
    void btnCancelClicked();
    void edtChanged(const QString& text);

private:
    std::unique_ptr<Ui::CWInputVehicleInfoPopup> ui;
};
