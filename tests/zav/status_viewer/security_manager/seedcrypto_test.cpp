// The SEED file decryptor: the RFC 4269 test vectors, and files enciphered
// by the openssl command-line tool.
#include "security_manager/seedcrypto.h"
#include "support/event_wait.h"

#include "services/orva.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; a failed open is reported and the path is still returned.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Enciphers with `openssl enc -seed-ecb -nopad` (legacy provider).
QByteArray opensslSeedEcb(const QByteArray& plain, const QByteArray& keyHex)
{
    // SEED lives in OpenSSL's legacy provider, and naming any provider stops the default one
    // loading on its own, so default is named too. -nopad needs the input to be a whole number of
    // 16-byte blocks, and -K takes the key as hex.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-seed-ecb"), QStringLiteral("-nopad"), QStringLiteral("-K"),
                   QString::fromLatin1(keyHex), QStringLiteral("-provider"), QStringLiteral("legacy"),
                   QStringLiteral("-provider"), QStringLiteral("default")});
    openssl.write(plain);
    openssl.closeWriteChannel();
    EXPECT_TRUE(openssl.waitForFinished(zav::test::kEventWaitMs));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}

TEST(SeedCrypto, Rfc4269TestVectors)
{
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector kVectors[] = {
        {"00000000000000000000000000000000", "000102030405060708090a0b0c0d0e0f", "5ebac6e0054e166819aff1cc6d346cdb"},
        {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000", "c11f22f20140505084483597e4370f43"},
        {"4706480851e61be85d74bfb3fd956185", "83a2f8a288641fb9a4e9a5cc2f131c7d", "ee54d13ebcae706d226bc3142cd40d4a"},
        {"28dbc3bc49ffd87dcfa509b11d422be7", "b41e6be2eba84a148e2eed84593c5ec7", "9b9b7bfcd1813cb95d0b3618f40f5122"},
    };
    QTemporaryDir dir;
    // Each vector's cipher block is written as a one-block file and deciphered with that vector's
    // key; the same file name is overwritten each round.
    for (const Vector& v : kVectors) {
        SeedCrypto seed(QByteArray::fromHex(v.key));
        const QString path = writeFile(dir, QStringLiteral("vector.bin"), QByteArray::fromHex(v.cipher));
        ASSERT_EQ(seed.Decrypt(path.toLocal8Bit().constData()), 0) << v.key;
        EXPECT_EQ(QByteArray(seed.getBuffer(), 16).toHex(), QByteArray(v.plain)) << v.key;
        // A zero byte follows the 16 deciphered bytes.
        EXPECT_EQ(seed.getBuffer()[16], 0);
    }
}

TEST(SeedCrypto, MultiBlockFileFromOpensslWithTheDefaultKey)
{
    zav::test::ScopedDeviceRoot root;
    // Closed here and again at the end, so the test starts with no SeedKey setting and leaves none
    // behind.
    ORVA::closeSettingsStore();
    QByteArray plain;
    for (int i = 0; i < 64 * 16; ++i)
        plain.append(char((i * 7 + 3) & 0xFF));
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("file.enc"),
                                   opensslSeedEcb(plain, SeedCrypto::kDefaultSeedKeyHex));
    zav::test::MessageCapture log;
    SeedCrypto seed;  // no setting: the default key
    ASSERT_EQ(seed.Decrypt(path.toLocal8Bit().constData()), 0);
    EXPECT_EQ(QByteArray(seed.getBuffer(), plain.size()), plain);
    // No log line may carry the default key, in any letter case.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String(SeedCrypto::kDefaultSeedKeyHex), Qt::CaseInsensitive));

    // A key set in orva.config replaces the default.
    const QByteArray otherKey = "00112233445566778899aabbccddeeff";
    ORVA::updateSetting(QStringLiteral("SECURITY"), OrvaKey::SeedKey, QString::fromLatin1(otherKey));
    const QString other = writeFile(dir, QStringLiteral("other.enc"), opensslSeedEcb(plain, otherKey));
    SeedCrypto configured;
    ASSERT_EQ(configured.Decrypt(other.toLocal8Bit().constData()), 0);
    EXPECT_EQ(QByteArray(configured.getBuffer(), plain.size()), plain);

    // A broken setting deciphers nothing and names no key.
    ORVA::updateSetting(QStringLiteral("SECURITY"), OrvaKey::SeedKey, QStringLiteral("not-a-key"));
    SeedCrypto broken;
    // Decrypt fails with -1 and the buffer stays null, since no earlier call on this object
    // succeeded.
    EXPECT_EQ(broken.Decrypt(other.toLocal8Bit().constData()), -1);
    EXPECT_EQ(broken.getBuffer(), nullptr);
    ORVA::closeSettingsStore();
}

TEST(SeedCrypto, BlocksAreIndependentAndSizesChecked)
{
    QTemporaryDir dir;
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray first("first block 0123");
    const QByteArray second("second block 45!");
    // Two 16-byte plain blocks enciphered in ECB mode, where each block is enciphered on its own
    // with the same key.
    const QByteArray cipher = opensslSeedEcb(first + second, key.toHex());
    SeedCrypto seed(key);
    // Swapping the enciphered blocks swaps the plain blocks.
    const QString swapped = writeFile(dir, QStringLiteral("swapped.enc"), cipher.mid(16) + cipher.left(16));
    ASSERT_EQ(seed.Decrypt(swapped.toLocal8Bit().constData()), 0);
    EXPECT_EQ(QByteArray(seed.getBuffer(), 32), second + first);
    // Kept to show that the failing calls below neither free nor replace the buffer.
    const char* before = seed.getBuffer();

    // A 17-byte file fails with the size message and keeps the earlier result.
    zav::test::MessageCapture log;
    const QString odd = writeFile(dir, QStringLiteral("odd.enc"), QByteArray(17, 'x'));
    // 17 is not a multiple of 16.
    EXPECT_EQ(seed.Decrypt(odd.toLocal8Bit().constData()), -1);
    EXPECT_TRUE(log.contains(QStringLiteral("SeedCrypto Decrypt file size(17) is invalid ,size must Multiple of 16")));
    EXPECT_EQ(seed.getBuffer(), before);
    EXPECT_EQ(seed.Decrypt("/nonexistent/file.enc"), -1);
    EXPECT_TRUE(log.contains(QStringLiteral("SeedCrypto Decrypt file open fail(/nonexistent/file.enc)")));

    // An empty file succeeds with one zero byte.
    const QString empty = writeFile(dir, QStringLiteral("empty.enc"), QByteArray());
    // Zero bytes is a multiple of 16, so the size check passes and the buffer holds only the
    // trailing zero byte.
    ASSERT_EQ(seed.Decrypt(empty.toLocal8Bit().constData()), 0);
    ASSERT_NE(seed.getBuffer(), nullptr);
    EXPECT_EQ(seed.getBuffer()[0], 0);
}

}  // namespace
