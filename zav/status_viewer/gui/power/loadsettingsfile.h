#pragma once

#include "gui/power/powertablemodel.h"

#include <QDomDocument>
#include <QString>

#include <optional>

// The power-manager page's load settings file, "kivoLoadInfo.xml" in the
// application's directory (UTF-8, one blank of indentation per level):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <kivoLoadInfo>                                     root, no attributes
//    <kivoLoadInfo allCheck="1" allCycle="2" AllOn="1">  the apply-to-all bar
//     <loadSignal index="0" id="4096" cycle="2" on="1" type="0"/>  one per load
//    </kivoLoadInfo>
//   </kivoLoadInfo>
//
// allCheck: "1" every load takes the bar's values; allCycle: the bar's cycle
// index "0".."3"; AllOn: "1" the bar's switch is on. A loadSignal belongs to
// the load at the same position (names are not stored): index is its load
// number, id its DBC message id, cycle its cycle index "0".."3", on "1" when
// measured, type 0..2. The case of the attribute names counts.
//
// Reading follows the viewer's XML limits (size and nesting, xmlfileio.h);
// writing replaces the file atomically. GUI thread only.
namespace powerload {

inline constexpr const char* kFileName = "kivoLoadInfo.xml";
inline constexpr const char* kRootTag = "kivoLoadInfo";
inline constexpr const char* kSettingsTag = "kivoLoadInfo";
inline constexpr const char* kLoadTag = "loadSignal";
inline constexpr const char* kAttrAllCheck = "allCheck";
inline constexpr const char* kAttrAllCycle = "allCycle";
inline constexpr const char* kAttrAllOn = "AllOn";
inline constexpr const char* kAttrIndex = "index";
inline constexpr const char* kAttrId = "id";
inline constexpr const char* kAttrCycle = "cycle";
inline constexpr const char* kAttrOn = "on";
inline constexpr const char* kAttrType = "type";

// The file's path in the application's directory.
QString settingsFilePath();

// Reads the file into the table: the bar into the all-loads entry, the i-th
// loadSignal into entry i for i below table.count. A loadSignal with index,
// id, cycle or on empty, or a cycle or type outside its range, leaves its
// entry unchanged (the latter with a log line); a load stored as not
// measured comes back with cycle "0". A file that cannot be opened is
// replaced by an empty document and false is returned. A damaged file (not
// XML, or another document) is kept beside it (services/damagedfile.h), an
// empty document takes its place so that the next save is stored, and false
// is returned with *damagedCopy set to the copy's path; when no copy can be
// made the file stays as it is and *damagedCopy is set empty.
bool readLoadSettings(const QString& path, PowerLoadSettingsTable& table,
                      std::optional<QString>* damagedCopy = nullptr);

// Writes a new document with the declaration and an empty root; false when
// it cannot be written.
bool createLayoutFile(const QString& path);

// Replaces the stored settings element of an existing, readable file with
// the table's (the bar and one loadSignal per load). False, with the file
// unchanged, when the path is empty, the file cannot be read or is damaged,
// or the write fails.
bool writeLoadSettings(const QString& path, const PowerLoadSettingsTable& table);

// Removes the settings elements (the root's kivoLoadInfo children) and
// nothing else.
void removeStoredPreset(QDomDocument& doc);

}  // namespace powerload
