/*
 * Checks an Ed25519 signature with OpenSSL. The key text is first turned into an EVP_PKEY, then
 * the data and the signature go through a single one-shot verify call; a refusal at any step
 * returns false and hands a Czech reason to the caller. The file variant reads the whole file into
 * memory and joins the same path. No state is kept between calls, and the small deleter types let
 * unique_ptr release the OpenSSL objects on early returns.
 */
#include "views/update/u_update_verify.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> LoadKey(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty())
        return nullptr;
    if (t.startsWith("-----BEGIN")) {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(t.constData(), static_cast<int>(t.size())));
        if (!bio)
            return nullptr;
        std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        // A PEM block can hold another key type, such as RSA, which parses without error and has
        // to be refused here. The raw form below needs no such test, as it is built as Ed25519.
        if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
            return nullptr;
        return key;
    }
    const auto raw = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() != 32)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.decoded.constData()), 32));
}

bool Fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

}  // namespace

bool VerifyEd25519(const QByteArray& data, const QByteArray& signature, const QString& publicKey,
                   QString* why)
{
    auto key = LoadKey(publicKey);
    if (!key)
        return Fail(why, QStringLiteral("Není nastaven platný veřejný klíč pro ověření aktualizace."));
    // Ed25519 signatures are exactly 64 bytes, so an empty or cut one is reported as unsigned, not
    // as a mismatch.
    if (signature.size() != 64)
        return Fail(why, QStringLiteral("Stažený soubor není podepsán."));
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    // The digest must stay null: Ed25519 does its own hashing and OpenSSL refuses a separate one.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Fail(why, QStringLiteral("Ověření podpisu nelze provést."));
    const int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                    static_cast<size_t>(signature.size()),
                                    reinterpret_cast<const unsigned char*>(data.constData()),
                                    static_cast<size_t>(data.size()));
    // Zero means a mismatch and a negative value an error; both are refused.
    if (rc != 1)
        return Fail(why, QStringLiteral("Podpis staženého souboru neodpovídá."));
    return true;
}

bool VerifyFileEd25519(const QString& path, const QByteArray& signature, const QString& publicKey,
                       QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(why, QStringLiteral("Stažený soubor nelze přečíst."));
    return VerifyEd25519(f.readAll(), signature, publicKey, why);
}
