#pragma once
// Authenticity of a downloaded program: an Ed25519 signature over the file's
// bytes, checked against the public key of the installation.

#include <QByteArray>
#include <QString>

// The public key setting is either a PEM block ("-----BEGIN PUBLIC KEY-----")
// or the 32 raw key bytes in base64. Returns false (and *why) when the key is
// unusable or the signature does not match.
bool VerifyEd25519(const QByteArray& data, const QByteArray& signature, const QString& publicKey,
                   QString* why = nullptr);

// Reads the file and verifies it as above.
bool VerifyFileEd25519(const QString& path, const QByteArray& signature, const QString& publicKey,
                       QString* why = nullptr);
