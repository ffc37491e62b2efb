#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>

// One CAN frame on its way from the live-data reader thread to the pages
// (visualization page, CAN test page), passed by value through queued
// signals.
struct RawCanData {
    quint32 id = 0;    // identifier as received; bit 31 set marks an extended identifier
    quint32 info = 0;  // bits 0-7 data length; on the CAN test path the channel from bit 16 up
    QByteArray data;   // the data bytes
    QDateTime time;    // not set

    int dataLength() const { return static_cast<int>(info & 0xFFu); }
    int channel() const { return static_cast<int>(info >> 16); }
};

Q_DECLARE_METATYPE(RawCanData)

// Registers RawCanData under the name "RawCanData" for queued connections;
// safe to call more than once and from any thread.
void registerRawCanDataType();
