#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace Settings {

/// What reading the per-user key file gave.
enum class KeyStatus {
    Ok,       ///< `key` holds the key
    Missing,  ///< there is no key file
    Unusable, ///< the file exists but cannot be read or does not hold a key; see `error`
};

/// A key from the key file.
struct KeyFileResult {
    KeyStatus status = KeyStatus::Missing;
    QByteArray key;
    QString error;
};

/// The text that starts every protected value in the settings file.
inline constexpr QLatin1StringView ProtectedPrefix{"{secretbox}"};

/// Number of bytes in a key file.
qsizetype KeySize();

/// Reads the key file.
KeyFileResult ReadKeyFile(const QString &path);
/// Reads the key file, or makes a new random key when there is none: the file is created with
/// owner read and write only (0600) and appears only once it is complete. An existing key file is
/// never replaced; its permissions are narrowed to 0600 when they are wider.
KeyFileResult LoadOrCreateKeyFile(const QString &path);

/// Whether a stored text is in the protected form (it may still fail to decrypt).
bool IsProtectedText(QStringView stored);
/// The protected form of a text: ProtectedPrefix + base64 of a random nonce and the text
/// encrypted and authenticated under `key`. Empty when `key` has the wrong size.
QString ProtectText(QStringView plain, QByteArrayView key);
/// The text inside a protected form; nothing when the form is damaged or `key` is not the one it
/// was made with.
std::optional<QString> UnprotectText(QStringView stored, QByteArrayView key);

} // namespace Settings
