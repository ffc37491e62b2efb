// Shared main of every test program: a Qt application object exists for the
// whole run, and the device root points at a private temporary folder so that
// no test touches anything outside it.
#include "platform/device_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifdef ZAV_TEST_GUI
#include "gui/images/shell/shellresources.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
#ifdef ZAV_TEST_GUI
    // Widgets lay their fonts out at the product's desktop dpi, whatever
    // the platform reports.
    qputenv("QT_FONT_DPI", QByteArray::number(zav::gui::kDesktopLogicalDpi));
#endif
    std::optional<TestApplication> app;
    zav::test::makeApplication(app, argc, argv);
#ifdef ZAV_TEST_GUI
    zav::gui::sizePixmapCache();  // as the product's application object does
#endif
    QTemporaryDir root;
    zav::platform::DevicePaths::setRoot(root.path().toStdString());
    return zav::test::runAllTests();
}
