#pragma once

#include <QWidget>

// The firmware updater: compares image versions on USB or over the air and
// offers the update. This build has no image source yet: a check finds
// nothing to update, so no popup is shown. The main window drives it through
// the calls below and connects updateORVA_img().
class cwUpdateFirmware : public QWidget {
    Q_OBJECT
public:
    explicit cwUpdateFirmware(QWidget* parent = nullptr);

    // mode 0 USB, 1 over the air.
    void startUpdate(int mode, bool showPopup);
    void showOTAUpdatePopup();

    // The checks asked for so far, as "mode showPopup" texts (tests).
    QStringList requests() const { return m_requests; }

public slots:
    void waitUpdateMessage();
    void waitOTAUpdateMessage();
    void cancelUpdate();
    void cancelOTAUpdate();

signals:
    void updateORVA_img();

private:
    QStringList m_requests;
};
