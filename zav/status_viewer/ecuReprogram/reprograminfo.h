#pragma once

#include <QMap>
#include <QString>

// The records of the ECU reprogramming store. A package is a folder below
// <app>/reprogram/<source name>/<file id>/ holding the package's files and
// its descriptor, reprogram_policy.xml. Everywhere (map, run requests, page)
// a package is named by its key, "<source name>/<file id>", e.g. "sd/3".

// Where a package came from; the names are also the folder names and the
// "From" column of the package list.
enum ReprogSource {
    REPROG_SOURCE_SERVER = 0,  // "server": downloaded by the sync client
    REPROG_SOURCE_SD = 1,      // "sd": imported from a zip on an SD card or USB stick
    REPROG_SOURCE_PC = 2,      // "pc": placed by a PC and announced in the status block
};
inline constexpr int kReprogSourceCount = 3;

// "server", "sd", "pc"; the empty text for any other number.
const QString& reprogSourceName(int source);
// The source of a folder name, -1 when it is none of the three.
int reprogSourceOf(const QString& name);

// The kind of a menu: what the descriptor's Menu element holds.
enum ReprogMenuKind {
    REPROG_MENU_NONE = 0,
    REPROG_MENU_AREA = 1,      // has an AreaNumber element
    REPROG_MENU_FUNCTION = 2,  // has a FunctionNumber element
};

// A menu id used when the descriptor's Menu has no ID element.
inline constexpr int kReprogMenuWithoutId = -1;

// One menu of a package: an operation the engine can run on the ECU.
struct ReprogMenuItem {
    QString name;
    int kind = REPROG_MENU_NONE;  // ReprogMenuKind
    int autoStart = 0;            // AutoStart code (see ecureprogrammanager.h); 0 never by itself
};

// One package as read from its descriptor.
struct ReprogInfo {
    int no = 0;  // display number; set by the page, never by the store
    QString name;
    QString version;
    QString date;
    QString protocol;
    int serverFileId = 0;  // server packages: the folder's number; 0 otherwise
    QString canChannel;
    int source = REPROG_SOURCE_SERVER;  // ReprogSource
    bool hasHistory = false;            // history.log existed when the package was read
    QMap<int, ReprogMenuItem> menus;    // by menu id, ascending
};

// One queued run of one menu of one package.
struct ReprogRequest {
    QString path;  // package key
    int menuId = 0;
    int type = REPROG_MENU_NONE;  // the menu's kind
    bool saveResult = false;      // write a result record when the run ends
};
