#pragma once

#include <QByteArray>

#include <cstdint>

// Deciphers a whole file enciphered with SEED (RFC 4269: 128-bit block,
// 128-bit key) in ECB mode: every 16-byte block on its own, no IV, no
// chaining, no padding removed. The plain bytes stay in memory, followed by
// one zero byte.
//
// The cipher itself is libcrypto's SEED (the vetted implementation of the
// standard, from OpenSSL's legacy provider, loaded into a private library
// context so the process's default context is left alone).
//
// The key is the setting SECURITY/SeedKey of orva.config: 32 hexadecimal
// digits. Without the setting the key is kDefaultSeedKeyHex, the key the
// device's files have always been enciphered with. The key is never logged.
class SeedCrypto {
public:
    static constexpr int kBlockBytes = 16;
    static constexpr int kKeyBytes = 16;
    static constexpr const char* kDefaultSeedKeyHex = "5a415653594e4353454544464b455931";

    // Takes the key from the setting (or its default).
    SeedCrypto();
    // A given key (tests, and callers with a key of their own).
    explicit SeedCrypto(const QByteArray& key);
    ~SeedCrypto();
    SeedCrypto(const SeedCrypto&) = delete;
    SeedCrypto& operator=(const SeedCrypto&) = delete;

    // Deciphers the file at path into the buffer; 0 on success, -1 on failure.
    int Decrypt(const char* path);
    // The deciphered bytes and a zero byte after them; null when none.
    const char* getBuffer() const { return m_buffer; }

    // The key from the setting: 16 bytes, or empty when the setting holds
    // something else than 32 hexadecimal digits.
    static QByteArray configuredKey();

private:
    bool decipherInPlace(int length);

    char* m_buffer = nullptr;  // owned; new[]
    std::uint8_t m_key[kKeyBytes] = {};
    bool m_keyValid = false;
};
