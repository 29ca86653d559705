/*
 * Builds and verifies password check values with OpenSSL's PBKDF2 over HMAC-SHA256. A salted value
 * carries its own iteration count and salt, so verification derives the hash again from what was
 * stored and older rows keep working when the default work factor changes. VerifyPassword chooses
 * the form by its shape, first the 40-digit digest and then the salted one, and a value that fails
 * a check on the way counts as no match.
 */
#include "core/data/u_password.h"

#include "core/util/u_general_utils.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr char kSaltedPrefix[] = "pbkdf2_sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Bounds on a stored work factor: a row cannot make a login hang.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 5000000;

QByteArray Pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), length, reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        return QByteArray();
    return out;
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both; its
    // run time does not depend on where they differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace

bool IsDigestCheckValue(const QString& stored)
{
    if (stored.size() != 40)
        return false;
    for (QChar c : stored)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

bool IsSaltedCheckValue(const QString& stored)
{
    // Exactly three separators make four parts when split, so VerifyPassword can read parts 1 to 3
    // without checking the count.
    return stored.startsWith(QLatin1String(kSaltedPrefix) + u'$') && stored.count(u'$') == 3;
}

// The iteration count must lie between 1000 and 5000000, since VerifyPassword refuses a stored
// value outside that range.
QString PasswordCheckValue(const QString& password, int iterations)
{
    if (password.isEmpty())
        return QString();
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return QString();
    const QByteArray hash = Pbkdf2(password.toUtf8(), salt, iterations, kHashBytes);
    if (hash.isEmpty())
        return QString();
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kSaltedPrefix))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool VerifyPassword(const QString& typed, const QString& stored)
{
    if (stored.isEmpty())
        return false;
    if (IsDigestCheckValue(stored)) {
        const QByteArray digest = Sha1Hex(typed);
        return ConstantTimeEqual(digest, stored.toLatin1());
    }
    if (!IsSaltedCheckValue(stored))
        return false;
    const QStringList parts = stored.split(u'$');
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    // Malformed base64 decodes to an empty array here, which the check below refuses.
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray expected =
        QByteArray::fromBase64(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (salt.isEmpty() || expected.isEmpty())
        return false;
    // The derived length follows the stored hash, so both arrays have equal size when compared.
    const QByteArray hash = Pbkdf2(typed.toUtf8(), salt, iterations, static_cast<int>(expected.size()));
    return !hash.isEmpty() && ConstantTimeEqual(hash, expected);
}
