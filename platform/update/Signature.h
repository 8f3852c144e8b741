#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvane::update {

// An Ed25519 public key from its base64 text; absent unless it is exactly 32 bytes.
std::optional<QByteArray> publicKeyFromBase64(const QString& text);

// True when `signature` (64 bytes) is a valid Ed25519 signature of the whole file by `publicKey`.
bool verifyFileSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

}  // namespace tolvane::update
