// The device's hardware keys: the record key, the second key and the long
// press that removes the touch calibration.
#include "mainwindow_fixture.h"


#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QTemporaryDir>

// The two keys are handled in opposite directions: F1 (record key) starts its 60-second timer and
// sends one empty record-key frame on release, and the following press stops that timer, while F2
// starts its 10-second timer on press and stops it on release. The press is sent after the release
// on purpose, to show the release alone is what arms the record timer.
TEST_F(MainWindowTest, RecordKeyAndSecondKey)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    // Clearing the captured frames first means the single record-key frame counted below can only
    // come from the F1 release.
    sent.clear();
    QKeyEvent f1Press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QKeyEvent f1Release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &f1Release);
    EXPECT_TRUE(window.recordKeyTimer()->isActive());
    EXPECT_EQ(window.recordKeyTimer()->interval(), 60000);
    ASSERT_EQ(framesOf(kMsgRecordKey).size(), 1);
    EXPECT_TRUE(framesOf(kMsgRecordKey).first().isEmpty());
    QCoreApplication::sendEvent(&window, &f1Press);
    EXPECT_FALSE(window.recordKeyTimer()->isActive());

    QKeyEvent f2Press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QKeyEvent f2Release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &f2Press);
    EXPECT_TRUE(window.secondKeyTimer()->isActive());
    EXPECT_EQ(window.secondKeyTimer()->interval(), 10000);
    QCoreApplication::sendEvent(&window, &f2Release);
    EXPECT_FALSE(window.secondKeyTimer()->isActive());
}

// The long press deletes the file named by TSLIB_CALIBFILE only when the path resolves inside the
// test root. A symlink inside the root pointing out, and a path climbing out with "..", both leave
// the outside file in place, while the plain path is deleted. Every case shows the same removal
// message.
TEST_F(MainWindowTest, CalibrationFileIsRemovedOnlyInsideTheRoot)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    const QString inside = root.map(QStringLiteral("/etc/pointercal"));
    writeFile(inside, "calibration");
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/pointercal");
    writeFile(outside, "not ours");
    // The link itself lives inside the root, so only its target leads out; a check on the
    // unresolved path alone would accept it.
    QFile::link(outside, root.map(QStringLiteral("/etc/linkcal")));

    const struct {
        QByteArray variable;
        QString file;
        bool removed;
    } cases[] = {
        {"/etc/linkcal", outside, false},                                            // a link leading out
        {"/etc/../../../../../../.." + QFile::encodeName(outside), outside, false},  // climbing out
        {"/etc/pointercal", inside, true},
    };
    for (const auto& c : cases) {
        // The variable is read again at each long press, so setting it before each call switches
        // the case.
        qputenv("TSLIB_CALIBFILE", c.variable);
        window.recBtnLongPressEvent();
        EXPECT_EQ(QFile::exists(c.file), !c.removed) << c.variable.constData();
        EXPECT_EQ(popupText(window.calibrationPopup()), QStringLiteral("calibration file has been removed"));
    }
    qunsetenv("TSLIB_CALIBFILE");
    window.recBtnLongPressEvent();  // unset: nothing to remove, the message still shows
    EXPECT_TRUE(QFile::exists(outside));
}
