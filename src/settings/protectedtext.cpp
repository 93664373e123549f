/*
 * Encrypts short texts with libsodium's secretbox under a key kept in its own file. A caller first
 * gets the key bytes from ReadKeyFile or LoadOrCreateKeyFile, then passes them to ProtectText or
 * UnprotectText, which keep no state between calls. Key file trouble comes back as a status with a
 * message, while the text functions report failure only by an empty result.
 */
#include "protectedtext.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include "settings/atomicfile.h"

namespace Settings {

namespace {

constexpr auto OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// sodium_init returns 1 when the library is already initialised, so calling this before each
// operation is harmless.
bool sodiumReady() {
    return sodium_init() >= 0;
}

KeyFileResult unusable(const QString &path, const QString &reason) {
    return {KeyStatus::Unusable, {}, QStringLiteral("The key file %1 cannot be used: %2").arg(path, reason)};
}

// Narrows the mode of an existing key file that others may read (a copy made by hand, say).
void keepPrivate(const QString &path) {
    QFile file(path);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A mode of 0640 becomes 0600, while a stricter one such as 0400 has none of these bits and
    // stays.
    if (file.permissions() & others)
        file.setPermissions(OwnerOnly);
}

} // namespace

qsizetype KeySize() {
    return crypto_secretbox_KEYBYTES;
}

KeyFileResult ReadKeyFile(const QString &path) {
    const auto read = ReadSmallFile(path);
    if (!read.found)
        return {KeyStatus::Missing, {}, {}};
    if (read.refused)
        return unusable(path, read.reason + QStringLiteral(", so it is left as it is"));
    if (!read.reason.isEmpty())
        return unusable(path, read.reason);
    // The key is raw bytes with no text encoding, so even one trailing newline makes the file
    // unusable.
    if (read.bytes.size() != KeySize())
        return unusable(path, QStringLiteral("it does not hold a key of %1 bytes").arg(KeySize()));
    return {KeyStatus::Ok, read.bytes, {}};
}

KeyFileResult LoadOrCreateKeyFile(const QString &path) {
    auto existing = ReadKeyFile(path);
    if (existing.status == KeyStatus::Ok)
        keepPrivate(path);
    if (existing.status != KeyStatus::Missing)
        return existing;
    if (!sodiumReady())
        return unusable(path, QStringLiteral("the cryptography library cannot be started"));

    QByteArray key(KeySize(), Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    const auto written = WriteFileAtomically(path, key, false);
    if (written.ok)
        return {KeyStatus::Ok, std::move(key), {}};
    // This key never reached the disk, so nothing may be encrypted under it: the text could not be
    // read back later.
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    // Another process may have made a key meanwhile: that one is used.
    if (written.alreadyExists)
        return ReadKeyFile(path);
    return {KeyStatus::Unusable, {}, written.error};
}

bool IsProtectedText(QStringView stored) {
    return stored.startsWith(ProtectedPrefix);
}

QString ProtectText(QStringView plain, QByteArrayView key) {
    if (key.size() != KeySize() || !sodiumReady())
        return {};
    QByteArray message = plain.toUtf8();
    // Layout is nonce (24 bytes), tag (16), then ciphertext as long as the UTF-8 text. Five bytes
    // of text give 45 bytes, 60 base64 characters and 71 with the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // Each call needs a fresh nonce, since repeating one under the same key would expose the
    // texts. Protecting the same text twice therefore gives different results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.data()));
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return ProtectedPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> UnprotectText(QStringView stored, QByteArrayView key) {
    if (!IsProtectedText(stored) || key.size() != KeySize() || !sodiumReady())
        return std::nullopt;
    // Characters outside Latin-1 turn into "?", which the strict base64 decoding below rejects.
    const auto encoded = stored.sliced(ProtectedPrefix.size()).trimmed().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &sealed = *decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Exactly 40 bytes is valid and stands for an empty text.
    if (sealed.size() < overhead)
        return std::nullopt;
    QByteArray message(sealed.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // The length passed covers tag and ciphertext but not the nonce. A non-zero result means the
    // tag did not match.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char *>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char *>(key.data())) != 0)
        return std::nullopt;
    QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return plain;
}

} // namespace Settings
