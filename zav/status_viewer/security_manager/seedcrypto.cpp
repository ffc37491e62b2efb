/*
 * Deciphers a whole file into an owned, zero-terminated buffer with libcrypto's SEED-ECB, keyed
 * from the settings store or a given key. Decrypt checks the file size and reads the file into
 * m_buffer, then decipherInPlace overwrites those bytes with plain text. Any failure frees the
 * buffer, so getBuffer returns null.
 */
#include "security_manager/seedcrypto.h"

#include "services/orva.h"

#include <QDebug>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

const QString kGroupSecurity = QStringLiteral("SECURITY");

// libcrypto's SEED in ECB mode, from a library context of our own that
// holds the legacy provider. Made once; libcrypto's fetched objects are
// safe to share between threads.
EVP_CIPHER* seedEcb()
{
    // The lambda runs once per process. If the provider or the cipher cannot be had, the null
    // result is kept too, and every later call reports the cipher unavailable.
    static EVP_CIPHER* const cipher = [] {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context || !OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default"))
            return static_cast<EVP_CIPHER*>(nullptr);
        return EVP_CIPHER_fetch(context, "SEED-ECB", nullptr);
    }();
    return cipher;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

QByteArray SeedCrypto::configuredKey()
{
    const QVariant setting = ORVA::getSetting(kGroupSecurity, OrvaKey::SeedKey);
    const QByteArray hex = setting.isValid() ? setting.toString().toLatin1() : QByteArray(kDefaultSeedKeyHex);
    const QByteArray key = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex digits, so a string holding one fails the round
    // trip. Comparing with the lowercased text still accepts upper-case digits.
    if (hex.size() != 2 * kKeyBytes || key.size() != kKeyBytes || key.toHex() != hex.toLower())
        return QByteArray();
    return key;
}

SeedCrypto::SeedCrypto() : SeedCrypto(configuredKey()) {}

SeedCrypto::SeedCrypto(const QByteArray& key)
{
    // An invalid key still builds the object; the failure shows later, when decipherInPlace
    // refuses to run.
    m_keyValid = key.size() == kKeyBytes;
    if (m_keyValid)
        std::memcpy(m_key, key.constData(), kKeyBytes);
    else
        qDebug() << "SeedCrypto key setting is invalid (32 hexadecimal digits expected)";
}

SeedCrypto::~SeedCrypto()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    OPENSSL_cleanse(m_key, sizeof m_key);
}

int SeedCrypto::Decrypt(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("SeedCrypto Decrypt file open fail(%s)", path);
        return -1;
    }
    const qint64 size = file.size();
    // The cap of INT32_MAX - 1 keeps int(size) exact and leaves room for the extra byte. An empty
    // file passes: its buffer is one zero byte, and deciphering zero bytes succeeds.
    if (size % kBlockBytes != 0 || size > qint64(INT32_MAX) - 1) {
        qDebug("SeedCrypto Decrypt file size(%lld) is invalid ,size must Multiple of %d", size, kBlockBytes);
        return -1;
    }
    // The previous result is dropped first, so a failed call leaves no earlier plain text behind.
    delete[] m_buffer;
    m_buffer = new (std::nothrow) char[size_t(size) + 1];
    if (!m_buffer) {
        qDebug("SeedCrypto Decrypt pbData is NULL");
        return -1;
    }
    std::memset(m_buffer, 0, size_t(size) + 1);
    const qint64 got = file.read(m_buffer, size);
    if (got < 0 || got < size) {
        qDebug(got < 0 ? "SeedCrypto Decrypt read error" : "SeedCrypto Decrypt Error (read < pblen)");
        delete[] m_buffer;
        m_buffer = nullptr;
        return -1;
    }
    m_buffer[size] = 0;
    if (!decipherInPlace(int(size))) {
        delete[] m_buffer;
        m_buffer = nullptr;
        return -1;
    }
    return 0;
}

bool SeedCrypto::decipherInPlace(int length)
{
    if (!m_keyValid) {
        qDebug("SeedCrypto Decrypt has no valid key");
        return false;
    }
    EVP_CIPHER* cipher = seedEcb();
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!cipher || !context || !EVP_DecryptInit_ex2(context.get(), cipher, m_key, nullptr, nullptr) ||
        !EVP_CIPHER_CTX_set_padding(context.get(), 0)) {
        qDebug("SeedCrypto Decrypt cipher unavailable (libcrypto legacy provider)");
        return false;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(m_buffer);
    int written = 0;
    int tail = 0;
    // ECB deciphers each block on its own, so in place is safe.
    if (length > 0 && !EVP_DecryptUpdate(context.get(), bytes, &written, bytes, length))
        return false;
    // With padding off, the final call must add nothing; written + tail equal to length confirms
    // that every block came back.
    if (!EVP_DecryptFinal_ex(context.get(), bytes + written, &tail) || written + tail != length) {
        qDebug("SeedCrypto Decrypt cipher failed");
        return false;
    }
    return true;
}
