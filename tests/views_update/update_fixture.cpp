/*
 * Makes a fresh Ed25519 key with OpenSSL, gives out its public half as base64 or PEM and signs
 * data with it, so tests can publish both fitting and foreign signatures.
 */
#include "update_fixture.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

TestKeyPair::TestKeyPair() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
    if (!m_key)
        throw std::runtime_error("cannot make an Ed25519 key");
}

TestKeyPair::~TestKeyPair() { EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key)); }

QString TestKeyPair::PublicBase64() const
{
    unsigned char raw[32];
    size_t len = sizeof raw;
    // A raw Ed25519 public key has 32 bytes; len goes in as the room available and comes back as
    // the bytes written.
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key), raw, &len);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), static_cast<int>(len)).toBase64());
}

QString TestKeyPair::PublicPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, static_cast<EVP_PKEY*>(m_key));
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the text is copied before BIO_free.
    const QString pem = QString::fromLatin1(data, static_cast<int>(len));
    BIO_free(bio);
    return pem;
}

QByteArray TestKeyPair::Sign(const QByteArray& data) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray sig(64, '\0');
    size_t len = 64;
    // Ed25519 takes no separate digest, hence the null, and signs in one call, giving 64 bytes.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key));
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
    EVP_MD_CTX_free(ctx);
    return sig;
}
