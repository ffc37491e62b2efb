#pragma once

// The main window's tests: the shell's fixture, the engine's message types
// they watch for, and small helpers shared by their files. Time is the
// test's: the tick and timer slots are called directly.
#include "shell_fixture.h"

#include "gui/popup/cwmsgpopup.h"
#include "gui/shell/mainwindow.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QString>
#include <QStringList>

inline constexpr quint8 kMsgPolicyUpdated = 0x00;
inline constexpr quint8 kMsgPowerOffSync = 0x09;
inline constexpr quint8 kMsgDbcSignalList = 0x20;
inline constexpr quint8 kMsgPwrSignalList = 0x43;
inline constexpr quint8 kMsgDisplayTick = 0x23;
inline constexpr quint8 kMsgRecordKey = 0x26;

inline QString popupText(CWMsgPopup* popup)
{
    auto* label = popup->findChild<QLabel*>(QStringLiteral("labMsg"));
    return label ? label->text() : QString();
}

template <typename Page>
Page* pageOf(MainWindow& window, EN_PAGES index)
{
    return qobject_cast<Page*>(window.page(index));
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline const QByteArray kPolicy =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Vehicle><Version>1</Version><Vin>VIN1</Vin><Cin>CIN7</Cin><VehicleKey>KEY9</VehicleKey>"
    "<PolicyVersion>42</PolicyVersion><PolicyOwner>1</PolicyOwner><TimeZone>9</TimeZone>"
    "<PowerMessageCollectYn>0</PowerMessageCollectYn><GpsMessageCollectYn>0</GpsMessageCollectYn>"
    "<CompressSendYn>0</CompressSendYn><EventName>none</EventName></Vehicle>\n";

// A toast label of the window whose text holds the given text, or null.
inline QLabel* noticeOf(MainWindow& window, const QString& text)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text().contains(text))
            return label;
    return nullptr;
}

using MainWindowTest = ShellTest;
