/*
 * Decodes a public key and checks a detached signature over a file's whole content with libsodium.
 * Every failure, from a wrong length to an unreadable file, gives the same result as a bad
 * signature.
 */
#include "platform/update/Signature.h"

#include <QFile>

#include <sodium.h>

namespace tolvane::update {

std::optional<QByteArray> publicKeyFromBase64(const QString& text) {
    // Surrounding white space is allowed, but a stray character inside the text makes decoding
    // fail.
    const auto key =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    return *key;
}

bool verifyFileSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey) {
    // A repeated call returns 1, so only a negative result is an error.
    if (sodium_init() < 0) return false;
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Mapped rather than read, so a large image is not copied into memory once more.
    const qint64 size = file.size();
    // An empty file is not mapped; it is checked as a message of length 0, for which the pointer
    // below only has to be valid.
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && data == nullptr) return false;
    static const unsigned char empty = 0;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       data ? data : &empty, static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}  // namespace tolvane::update
