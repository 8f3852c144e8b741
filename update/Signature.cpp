/*
 * Decides whether a downloaded file is the one that the key's owner signed for a given build and
 * version. The file is hashed block by block, the hash is joined with the two texts into a short
 * message, and the signature is checked over that message, so the file need not fit in memory. A
 * step that fails gives an absent value or false.
 */
#include "update/Signature.h"

#include <QFile>

#include <sodium.h>

namespace tolvane::update {

std::optional<QByteArray> publicKeyFromBase64(const QString& text) {
    const auto key =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    return *key;
}

std::optional<QByteArray> fileSHA256(const QString& path) {
    // sodium_init may be called repeatedly: it returns 1 when already set up, and only a negative
    // result is a failure.
    if (sodium_init() < 0) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0) return std::nullopt;
        if (read == 0) break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                                  static_cast<unsigned long long>(read));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
}

QByteArray signedUpdateMessage(const QString& build, const QString& displayVersion,
                               const QByteArray& sha256Hex) {
    // The line breaks keep the fields apart. Build "2" with version "3\nx" would give the same
    // bytes as build "2\n3" with version "x", which is why verifyUpdateSignature refuses line
    // breaks before it calls this.
    return build.toUtf8() + '\n' + displayVersion.toUtf8() + '\n' + sha256Hex + '\n';
}

bool verifyUpdateSignature(const QString& path, const QString& build, const QString& displayVersion,
                           const QByteArray& signature, const QByteArray& publicKey) {
    if (sodium_init() < 0) return false;
    // libsodium takes bare pointers and reads fixed lengths from them, so arrays of another size
    // must be turned away first.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    // A line break inside a field would let one signed message be read as other fields.
    for (const QString& field : {build, displayVersion})
        if (field.contains(u'\n') || field.contains(u'\r')) return false;
    const auto digest = fileSHA256(path);
    if (!digest) return false;
    // The digest comes from the file on disk, not from the feed.
    const QByteArray message = signedUpdateMessage(build, displayVersion, *digest);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}  // namespace tolvane::update
