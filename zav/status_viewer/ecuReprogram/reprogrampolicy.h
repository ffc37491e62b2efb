#pragma once

#include "ecuReprogram/reprograminfo.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

// The package descriptor, reprogram_policy.xml. The root element's name is
// not looked at; below it these elements count, wherever they stand outside
// a Menu (a later one of the same name wins):
//   Name, Version, Date, Protocol, CanChannel   text of the package
//   Menu                                       one menu, repeated:
//     ID              decimal menu id (-1 when missing, 0 when not a number)
//     Name            text
//     AreaNumber      present: an area menu (content not used)
//     FunctionNumber  present: a function menu (the later of the two decides)
//     AutoStart       AutoStart code in hexadecimal digits, 0 to 7FFFFFFF
//                     (0 when the text holds no digit at all)
// Two menus with one ID leave the later one. An element of another name is
// looked into (the names above count inside it too); a value is the text of
// its element, child elements left out. Layout does not matter: compact XML
// on one line reads the same as one element per line.
//
// Trust rule: the descriptor comes with the package, from a stick or the
// server. A descriptor that is not well-formed XML, has no root element, is
// larger than kMaxDescriptorBytes, nests deeper than kMaxDepth or carries a
// document type declaration (no entity of any kind is expanded), or whose
// AutoStart carries a sign, a prefix or a value beyond the field, is refused
// as a whole: parse() returns false and the records are left as they were.
class ReprogramPolicy : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxDescriptorBytes = 1024 * 1024;
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxAutoStart = 0x7FFFFFFF;

    explicit ReprogramPolicy(QObject* parent = nullptr);

    // Reads the descriptor at xmlPath into *info and *menus (the record's
    // own map is usual). False, with the reason in lastError(), when the
    // file cannot be read or is refused; *info and *menus are then unchanged.
    bool parse(const QString& xmlPath, ReprogInfo* info, QMap<int, ReprogMenuItem>* menus);
    QString lastError() const { return m_lastError; }

    // The reader itself, on descriptor text (tests and the fuzz target).
    static bool parseText(const QByteArray& xml, ReprogInfo* info, QMap<int, ReprogMenuItem>* menus, QString* error);

private:
    QString m_lastError;
};
