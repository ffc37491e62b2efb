// A damaged user file is kept beside it under a name of its own, byte for
// byte, and a damage that comes again never replaces a copy kept before.
#include "services/damagedfile.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using zav::viewer::copyDamagedFile;
using zav::viewer::freeDamagedCopyPath;
using zav::viewer::moveDamagedFileAside;

// Returns the marker text "<missing>" when the file cannot be opened, so a missing copy fails a
// byte comparison loudly instead of matching an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_* in a void helper returns only from the helper, so a failed write does not stop the
// calling test by itself; the later checks then fail on the missing bytes.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(DamagedFile, TheFirstFreeNameIsChosen)
{
    struct Case {
        const char* name;
        QStringList present;
        const char* expected;
    };
    // The first copy carries no number and the second is ".2". The gap case (".bad" and ".bad.3"
    // present, ".bad.2" expected) shows the lowest free number is taken, not one past the highest.
    const Case cases[] = {
        {"none kept yet", {}, "triggerInfo.xml.bad"},
        {"one kept", {"triggerInfo.xml.bad"}, "triggerInfo.xml.bad.2"},
        {"two kept", {"triggerInfo.xml.bad", "triggerInfo.xml.bad.2"}, "triggerInfo.xml.bad.3"},
        {"a gap is filled", {"triggerInfo.xml.bad", "triggerInfo.xml.bad.3"}, "triggerInfo.xml.bad.2"},
        {"another file's copies do not count", {"presetLayout.xml.bad"}, "triggerInfo.xml.bad"},
    };
    for (const Case& c : cases) {
        // A fresh root for each case, so files written for one case never count as taken in the
        // next.
        zav::test::ScopedDeviceRoot root;
        for (const QString& name : c.present)
            writeAll(root.path() + QLatin1Char('/') + name, "kept");
        EXPECT_EQ(QFileInfo(freeDamagedCopyPath(root.path() + QStringLiteral("/triggerInfo.xml"))).fileName(),
                  QString::fromLatin1(c.expected))
            << c.name;
    }
}

TEST(DamagedFile, EveryDamageKeepsItsOwnCopyByteForByte)
{
    zav::test::ScopedDeviceRoot root;
    const QString path = root.path() + QStringLiteral("/presetLayout.xml");
    static const char kFirst[] = "<layoutPresetData><unclosed>\x00\xff\xfe\r\n";
    // kFirst holds a NUL, so the array is built with an explicit length of sizeof minus the
    // terminator; built from the bare pointer, it would stop at the NUL.
    const QByteArray first(kFirst, sizeof kFirst - 1);
    const QByteArray second("<?xml version=\"1.0\"?><presetLayout><broken");
    writeAll(path, first);
    const QString firstCopy = moveDamagedFileAside(path);
    EXPECT_EQ(QFileInfo(firstCopy).fileName(), QStringLiteral("presetLayout.xml.bad"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readAll(firstCopy), first);

    writeAll(path, second);
    const QString secondCopy = moveDamagedFileAside(path);
    EXPECT_EQ(QFileInfo(secondCopy).fileName(), QStringLiteral("presetLayout.xml.bad.2"));
    EXPECT_EQ(readAll(firstCopy), first) << "the older copy was replaced";
    EXPECT_EQ(readAll(secondCopy), second);

    // A copy (the settings file keeps its readable lines in place).
    writeAll(path, second);
    // With ".bad" and ".bad.2" already taken, the copy gets ".bad.3", and the original stays in
    // place with its bytes unchanged.
    const QString copied = copyDamagedFile(path);
    EXPECT_EQ(QFileInfo(copied).fileName(), QStringLiteral("presetLayout.xml.bad.3"));
    EXPECT_EQ(readAll(copied), second);
    EXPECT_EQ(readAll(path), second);
}

TEST(DamagedFile, WithEveryNameTakenTheFileStaysWhereItIs)
{
    zav::test::ScopedDeviceRoot root;
    const QString path = root.path() + QStringLiteral("/triggerInfo.xml");
    // Takes every name from ".bad" up to ".bad.kMaxDamagedCopies", with copy 1 unnumbered to match
    // the naming shown above.
    for (int copy = 1; copy <= zav::viewer::kMaxDamagedCopies; ++copy)
        writeAll(path + (copy == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(copy)), "older");
    writeAll(path, "damaged");
    // All three calls answer with an empty path when no name is free, and neither the damaged file
    // nor the oldest copy is touched.
    EXPECT_TRUE(freeDamagedCopyPath(path).isEmpty());
    EXPECT_TRUE(moveDamagedFileAside(path).isEmpty());
    EXPECT_TRUE(copyDamagedFile(path).isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("damaged"));
    EXPECT_EQ(readAll(path + QStringLiteral(".bad")), QByteArray("older"));
}

}  // namespace
