#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>

class DeliverUserData;
class LTEManager;
class PolicyInfo;
class QSettings;
class QTimer;
class VehicleInfo;
class VehicleInfoRecord;

// The settings groups of orva.config and their key indexes.
namespace OrvaKey {
constexpr char kGroupOrva[] = "ORVA";
constexpr char kGroupNetwork[] = "NETWORK";
constexpr char kGroupSync[] = "SYNC";
constexpr char kGroupSecurity[] = "SECURITY";

enum Network { Ethernet = 0, WiFi = 1, LTE = 2 };
enum Sync { Ip = 0, Port = 1 };
// SECURITY: keys read with a built-in default and never written by default.
enum Security { SeedKey = 0 };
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

// An interface's state as the network page reports it (ORVA::setEthStatus).
enum NetStatus : int {
    kNetStatusConnected = 0,     // switched on, and its link check answers
    kNetStatusDisconnected = 1,  // switched on, its link check does not answer (yet)
    kNetStatusOff = 2,           // switched off, or not reported yet
};

// The kind of the collection policy in force (ORVA::getPolicyKind).
enum PolicyKind : int {
    kPolicyOfVehicle = 0,  // the policy of a chosen vehicle
    kPolicyBasic = 1,      // the basic policy (vehicle "All")
    kPolicyUnknown = 2,    // not known yet (the value at start)
};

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
    // (used when the device root changes, e.g. in tests), and what was found
    // wrong with the file when the store opened it.
    static void closeSettingsStore();
    // What was wrong with orva.config when it was opened, since the last
    // call (all empty when it read whole), and whether it was there at all;
    // the main window tells the user.
    struct SettingsDamage {
        // Damaged lines dropped (their keys took their defaults).
        int droppedLines = 0;
        // The file was there with nothing in it: every key took its default.
        bool emptied = false;
        // The file name of the copy kept of the file as found
        // ("orva.config.bad", or the next free name when older copies are
        // kept); empty when none could be made.
        QString copyName;
        // The file was not there: the store made it with every default.
        bool created = false;
    };
    static SettingsDamage takeSettingsDamage();

    bool restartScreenOffTimer();
    void wakeScreen();
    bool isScreenOn() const { return m_screenOn; }

    static void beep();
    static void setBacklight(int level, bool on);
    // Backlight byte for a level: |level - 180| when on, else 255.
    static quint8 backlightValue(int level, bool on);
    static bool syncSystemClock();

    DeliverUserData* commandLink() const { return m_deliverUserData; }

    // --- Command link and command encoder (orva_commands.cpp) ---------------
    // Port of the command server the singleton starts (default 2021); set it
    // before the first getInstance() to run several instances side by side.
    static void setCommandLinkPort(quint16 port);
    // One MonitorFrame each (common/monitor_frame.h): written to the
    // engine, or queued until it connects. GUI thread only.
    void sendToZav(quint8 type, const char* data, quint16 length);
    void sendToZavEmpty(quint8 type);
    void sendToZavByte(quint8 type, quint8 value);
    void sendToZavString(quint8 type, const QString& text);  // UTF-8, at most 65,535 bytes
    void sendServerIp(const QString& address);
    void sendServerPort(const QString& port);
    // The frames of the two senders above.
    static QByteArray serverIpFrame(const QString& address);
    static QByteArray serverPortFrame(const QString& port);

    // --- Policy file and vehicle data (orva_policy.cpp) ---------------------
    // Loads <app>/policy.info into the global policy, reads powerSensing.xml
    // and emits policyUpdated(). Returns true when the policy could NOT be
    // applied: the file is missing or broken (the previous policy stays) or
    // the policy carries its own power-sensing information. So false means
    // "Policy file updated".
    bool loadPolicyInfo();
    // True when the last loadPolicyInfo() read its file.
    bool lastPolicyLoadSucceeded() const { return m_policyLoaded; }
    static PolicyInfo* getPolicyInfo();
    // Writes the default policy (replaced atomically); false when it cannot be written.
    static bool savePolicyfile(const QString& path, const QString& vin, const QString& cin, const QString& vehicleKey);
    static void createPolicyFile(const QString& vin, const QString& cin, const QString& vehicleKey);
    static void loadVehicleInfo();
    static VehicleInfo* getVehicleInfo();
    // The two settings that name the applied vehicle.
    struct VehicleSettings {
        QString activeVehicleInfo;  // ActiveVehicleInfo
        QString vehicleInfoData;    // VehcleInfoData
    };
    // The vehicle settings of a policy's vehicle (its Vin, Cin and
    // VehicleKey) as applying it writes them: for the basic policy ("All")
    // what the hidden menu's basic policy writes; else what the vehicle
    // selection writes for the vehicle of the list whose Field1, Field3 and
    // Field5 they are (the first in the list's key order), or, when the list
    // has none, the same with the fields only the list knows (Field2 and
    // Field4) left empty.
    static VehicleSettings vehicleSettingsOf(const QString& vin, const QString& cin, const QString& vehicleKey,
                                             const QList<VehicleInfoRecord>& list);
    // When orva.config lost the vehicle, in part or whole (VehcleInfoData
    // empty or cut short, below the four fields every writer gives it, or
    // ActiveVehicleInfo empty beside a VehcleInfoData that is not the basic
    // policy's: the file was emptied or removed, lost lines to a cut, or
    // lost either key) while the last loadPolicyInfo() read policy.info and
    // it names a vehicle (a VehicleKey the engine stores under, not 0),
    // writes that vehicle's settings, both keys, looked up in
    // vehicleInfo.xml when it is there, over whatever the surviving key
    // named: the start then goes on as one with sound settings, showing the
    // vehicle the engine collects for. True when it wrote them.
    bool restoreVehicleFromPolicy();
    static void increaseBootCount();
    static int getBootCount();
    static QString getSerialNumber();
    // The kind of the policy in force (PolicyKind).
    static void setPolicyKind(int kind);
    static int getPolicyKind();
    static void setVehicleEmpty(bool empty);
    static bool isVehicleEmpty();
    // Replaces a file atomically: written to a temporary file beside it,
    // flushed to disk, then renamed over it. A power cut leaves the old or
    // the new file, never a torn one.
    static bool writeFileAtomically(const QString& path, const QByteArray& bytes);
    // Writes a new file in folder, named stem + suffix, or stem + "_2" +
    // suffix and so on when that name is taken (up to kMaxSameNameFiles):
    // the bytes go to a hidden temporary file first, flushed to disk, which
    // then takes a free name without ever replacing a file. Returns the path
    // written, or an empty text on failure (nothing is left behind).
    static QString writeNewFileAtomically(const QString& folder, const QString& stem, const QString& suffix,
                                          const QByteArray& bytes);
    static constexpr int kMaxSameNameFiles = 100;
    static bool copyFileAtomically(const QString& source, const QString& target);

    // --- Power-sensing definitions (orva_powersensing.cpp) -------------------
    // Reads powerSensing.xml into the power page's tables and the status
    // block's signal definitions. False when the file does not exist.
    bool loadPowerSensing(const QString& path);

    // --- Storage services and shared state (orva_storage.cpp) ---------------
    static bool isSDCardMounted();
    static bool hasImageDir();
    // A card is in the slot: mounted, the image folder exists, or its
    // partition device (on the desktop the stand-in card) is there.
    static bool hasSDCard();
    // Unmounts the card ("umount -l" through the CommandRunner, up to 30
    // tries). Afterwards the mount point is never emptied: it goes only when
    // it is an empty folder, and on the desktop files left in it without the
    // stand-in's marker go back to the card's place (or stay).
    static bool unmountSDCard();
    // Mounts the card's partition at its mount point (mount through the
    // CommandRunner); true when the card is mounted afterwards.
    static bool mountSDCard();
    // Whether the user wants the card to get the records (GUI thread): from
    // the product's first look at the card (lookAtCardAtLaunch: the card in
    // with the storage setting naming it) or a later switch-on while it is
    // in, until the user switches it off while it is in. A pull does not
    // change it: the engine's start is told (EngineOptions::cardWanted), so
    // that a card pulled before the engine starts is waited for as one
    // pulled later.
    static void lookAtCardAtLaunch(bool cardIn);
    static void setCardWanted(bool wanted);
    static bool isCardWanted();
    static void removeFile(const QString& path);
    // Deletes the folder and everything in it; never follows a symbolic link
    // and never leaves the folder (a link is removed as a link).
    static bool removeDirRecursively(const QString& path);
    static bool clearDir(const QString& path);
    static void removeEngineDataFiles();
    static void userDataReset();
    // The periodic clean-up of the SD-card mount point. On the device it
    // removes the plain files in it only while no card is mounted there (the
    // mount table and the folder itself asked right before each). On the
    // desktop nothing is removed: files without the stand-in's marker may
    // still be the card, and go back to the card's place (or stay). False
    // when a file could not be removed or the files had to stay.
    static bool removeStrayMountPointFiles();
    // The temporary folder of sound and trigger recordings.
    static QString recordTempDir();

    void setLoadingState(bool state, const QString& msg);
    void showToast(const QString& text, int intervalT);

    static int getRecordFileName(char* buffer, bool trigger);
    static QString stripExtension(const QString& name);
    static void convByteArrToCharArr(QByteArray* source, char* destination, int capacity);
    static QDateTime currentDateTime();
    static qint64 getTickCount();
    static LTEManager* getLTEManager();
    static quint8 getBatteryState();
    static quint16 getBatteryLevel();

    // Process-wide state shared by the pages (GUI thread only).
    // The joined Wi-Fi network's signal level 0..3, as the network page last
    // set it (0 until then); the top bar shows icon 2 + level.
    static int getWifiSignalLevel();
    static void setWifiSignalLevel(int level);
    // The Ethernet state as the network page last saw it (NetStatus).
    static void setEthStatus(int status);
    static int getEthStatus();
    static void setNetConnected(int iface, bool connected);  // 0 Ethernet, 1 Wi-Fi, 2 LTE
    static bool isNetConnected(int iface);
    static void setWifiInterface(const QString& name);
    static QString getWifiInterface();
    static void setInternetConnected(bool connected);
    static bool isInternetConnected();
    static void setEngineStarted(bool started);
    static bool isEngineStarted();
    static void setJ1979ListShown(bool shown);
    static bool isJ1979ListShown();
    static void setOTAUpdateAvailable(bool available);
    static bool isOTAUpdateAvailable();
    static int increaseRecordFileCount();
    static int getRecordFileCount();
    static quint64 addRecordFileSize(quint64 size);
    static quint64 getRecordFileSize();

signals:
    void policyUpdated();
    void loadingStateChange(bool state, QString msg);
    void showPopupToast(QString text, int intervalT);

public slots:
    void screenOff();

private:
    ORVA();

    static quint16 commandLinkPort();

    DeliverUserData* m_deliverUserData = nullptr;  // child of this object
    bool m_policyLoaded = false;
    bool m_screenOn = false;
    QTimer* m_screenOffTimer = nullptr;  // child of this object
};
