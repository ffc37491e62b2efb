#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class DeliverUserData;
class QSettings;
class QTimer;

// Key indexes of the settings groups of orva.config.
namespace OrvaKey {
enum Network { Ethernet = 0, WiFi = 1, LTE = 2 };
enum Sync { Ip = 0, Port = 1 };
enum Orva {
    SkipPolicy = 0,
    RetransData = 1,
    ScreenTimeout = 2,
    ShutdownTimeout = 3,
    Storage = 4,
    Backlight = 5,
    TimeSync = 6,
    Language = 7,
    ActiveVehicleInfo = 8,
    VehcleInfoData = 9,
};
}  // namespace OrvaKey

// The viewer's process-wide services object: the settings file, the command
// link server, the screen-off timer and the device commands. Lives on the GUI
// thread for the life of the process.
class ORVA : public QObject {
    Q_OBJECT
public:
    static ORVA* getInstance();

    // Settings of orva.config, addressed by group ("ORVA", "NETWORK" or
    // "SYNC") and the key's index in the group. An unknown group or index
    // yields an invalid value and writes nothing.
    static QVariant getSetting(const QString& group, int index);
    static void updateSetting(const QString& group, int index, const QVariant& value);
    // Path of the settings file.
    static QString settingsPath();
    // Drops the open settings store so the next access opens the file anew
    // (used when the device root changes, e.g. in tests).
    static void closeSettingsStore();

    bool restartScreenOffTimer();
    void wakeScreen();
    bool isScreenOn() const { return m_screenOn; }

    static void beep();
    static void setBacklight(int level, bool on);
    // Backlight byte for a level: |level - 180| when on, else 255.
    static quint8 backlightValue(int level, bool on);
    static bool syncSystemClock();

    DeliverUserData* commandLink() const { return m_deliverUserData; }

signals:
    void policyUpdated();
    void checkStorageType();
    void loadingStateChange(bool state, QString msg);
    void showPopupToast(QString text, int intervalT);

public slots:
    void screenOff();

private:
    ORVA();

    DeliverUserData* m_deliverUserData = nullptr;  // child of this object
    bool m_screenOn = false;
    QTimer* m_screenOffTimer = nullptr;             // child of this object
};
