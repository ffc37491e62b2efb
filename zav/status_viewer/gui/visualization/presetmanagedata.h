#pragma once

#include <QMetaType>
#include <QString>

// Joins the parts of a composite key (signal identities, vehicle records).
inline const QString FIELD_SEPARATOR = QStringLiteral("!#%&(@$^*)");

// The source of a preset signal.
enum EN_PRESET_TYPE : int {
    EN_TYPE_DBC = 0,         // DBC file of one of the logger's CAN/LIN channels
    EN_TYPE_CCP = 1,         // CCP measurements of one channel (event file)
    EN_TYPE_XCP = 2,         // XCP measurements of one channel (event file)
    EN_TYPE_J1979 = 3,       // OBD-II (J1979) PIDs
    EN_TYPE_EXT_MODULE = 4,  // channels of analog and thermocouple extension modules
    EN_TYPE_PWR = 5,         // the four power inputs
    EN_TYPE_EXT_DBC = 6,     // DBC file of a channel of a CAN/LIN extension module
};

// The type a preset signal is stored under in the layout file.
enum EN_STORED_PRESET_TYPE : int {
    STORED_TYPE_DBC = 0,
    STORED_TYPE_EXT_DBC = 5,
    STORED_TYPE_PWR = 8,
};

// What an item of the preset page's trees stands for.
enum EN_PRESET_ITEM_KIND : int {
    PRESET_KIND_NONE = -1,
    PRESET_KIND_SOURCE = 0,
    PRESET_KIND_MESSAGE = 1,  // message of the signal tree; preset of the preset tree
    PRESET_KIND_SIGNAL = 2,
    PRESET_KIND_GROUP = 3,
};

// The outcome of handing the selected preset to the charts.
enum EN_LAUNCH_ERROR_TYPE : int {
    EN_LAUNCH_NO_SIGNAL = 0,
    EN_LAUNCH_OK = 1,
    EN_LAUNCH_INVALID_INCLUDED = 2,
    EN_LAUNCH_INVALID_SIGNAL = 3,
};

// The record every item of the preset page's trees carries in column 0 under
// Qt::UserRole.
//   chNum / firstKey / secondKey by type:
//     DBC, ext DBC   channel / channel / message id
//     CCP, XCP       channel / CAN id / PID
//     J1979          0 / mode / PID
//     ext module     channel index (from 1) / module id / 1 analog, 0 thermocouple
//     power          0 / 0 / 0 B plus, 1 ACC, 2 IGN1, 3 IGN2
struct PresetManageData {
    int type = EN_TYPE_DBC;
    int kind = PRESET_KIND_NONE;
    QString signalId;  // signals inside a preset: the identity
    int chNum = 0;
    int firstKey = 0;
    int secondKey = 0;
    QString parentName;        // signals: the text of the message item above
    bool unavailable = false;  // signals inside a preset: not among the current sources
    QString manageNum;         // signals inside a preset: the VIN they were added under
    int firstPid = 0;          // CCP/XCP signals: the measurement's first PID
};

Q_DECLARE_METATYPE(PresetManageData)
