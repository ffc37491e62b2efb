#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The viewer's reader of the DBC descriptions can_<channel>.dat (one per CAN
// channel). Of the DBC syntax it takes only message and signal lines:
//
//   BO_ <id> <name>: <length> <transmitter>
//    SG_ <name> [M|m<n>] : <start>|<length>@<order><sign> (<factor>,<offset>) [<min>|<max>] "<unit>" <receivers>
//
// Identifiers are unsigned 32-bit decimal (bit 31 marks an extended
// identifier). Lines end in LF, optionally CR LF, and are read whole, as
// Latin-1. Signal lines belong to the message line before them; every other
// line is ignored. The viewer keeps names, identifiers, units and ranges; the
// engine reads the same files with its own parser for the bit layout.

// One signal: unit and value range.
struct DbcSignal {
    QString unit;
    double minimum = 0;
    double maximum = 0;
};

// One message: identifier and signals by name (a later signal of the same
// name replaces the earlier one).
struct DbcMessage {
    quint32 msgId = 0;
    QMap<QString, DbcSignal> signalMap;
};

using DbcMessages = QMap<QString, DbcMessage>;

// Parsed DBC descriptions by channel. Used from the viewer's event-loop
// thread only; no lock.
class DBCParser : public QObject {
    Q_OBJECT

public:
    static DBCParser* getInstance();

    // 1 when the file was read (the channel's messages are replaced); 0 when
    // it does not exist or cannot be read (the channel keeps its messages).
    int InitParser(int channel, QString path);
    // Loads every "can_<channel>.dat" of the folder; how many were read.
    int loadFolder(const QString& folder);
    // The channel's messages; a channel never loaded is entered empty.
    DbcMessages getDbcData(int channel);
    QList<int> getChannelList();
    void clearAll();

    // Parses DBC text (the whole file's bytes) into messages by name.
    static DbcMessages parseText(const QByteArray& text);

private:
    DBCParser() = default;

    QMap<int, DbcMessages> channels;
};
