#pragma once

#include "gui/shell/ipage.h"

namespace Ui {
class CWPageLaunch;
}

// The first page the main window enters. Its entry decides at once where the
// viewer goes next (vehicle selection when no vehicle is applied, else the
// menu), settles the services' policy kind and hands the stored storage mode
// on. It also carries the prompt about untransmitted vehicle data.
class CWPageLaunch : public IPage {
    Q_OBJECT
public:
    explicit CWPageLaunch(QWidget* parent = nullptr);
    ~CWPageLaunch() override;

    void goNextPage();
    void setRetransMessage();
    // Size of the files in <application directory>/data as "N KB" or
    // "N MB"; empty when there is no such file.
    QString getUntransmittedDataSize();
    // The size text for a byte total (at least "1 KB").
    static QString sizeText(qint64 totalBytes);
    // Policy kind from the VehcleInfoData setting: 1 basic policy ("All"),
    // 0 a vehicle's own, 2 (unknown) for fewer than four fields.
    static int policyKindFor(const QString& vehicleInfoData);

    bool hasNoData() const { return m_noData; }
    QString retransText() const;

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;
    void retransConfirmed();
    void retransRejected();
    void recvLogFormEventlog(QString text);

signals:
    void reqChangePage(EN_PAGES enPage);
    void setInitStorage(int storageType);
    void passEventToMainWin(QString text);
    void deletePopup();

private:
    Ui::CWPageLaunch* ui;  // owned
    bool m_noData = false;
};
