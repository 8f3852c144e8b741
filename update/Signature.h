#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvane::update {

// An Ed25519 public key from its base64 text; absent unless it is exactly 32 bytes.
std::optional<QByteArray> publicKeyFromBase64(const QString& text);

// The lower-case hexadecimal SHA-256 of the whole file; absent when it cannot be read.
std::optional<QByteArray> fileSHA256(const QString& path);

// What an update's signature covers: the build, the version shown and the file's SHA-256 in
// lower-case hexadecimal, each on a line of its own ("2.4.0\n2.4\n<64 hex digits>\n"), so that a
// signed file cannot be offered as another build or version.
QByteArray signedUpdateMessage(const QString& build, const QString& displayVersion,
                               const QByteArray& sha256Hex);

// True when `signature` (64 bytes) is a valid Ed25519 signature by `publicKey` of the signed
// message of the file at `path` offered as `build` and `displayVersion`.
bool verifyUpdateSignature(const QString& path, const QString& build, const QString& displayVersion,
                           const QByteArray& signature, const QByteArray& publicKey);

}  // namespace tolvane::update
