#pragma once

// What the page tests share: the shell's recorders (shell_fixture.h), a
// recording command runner, and the toasts the services object shows.
#include "zav/status_viewer/gui/shell/shell_fixture.h"
#include "platform/command_runner.h"

#include <QSignalSpy>

class PageTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        toasts = std::make_unique<QSignalSpy>(ORVA::getInstance(), &ORVA::showPopupToast);
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& toast : *toasts)
            texts << toast.at(0).toString();
        return texts;
    }

    std::shared_ptr<zav::platform::RecordingRunner> runner = std::make_shared<zav::platform::RecordingRunner>();
    zav::platform::ScopedCommandRunner scopedRunner{runner};
    std::unique_ptr<QSignalSpy> toasts;
};
