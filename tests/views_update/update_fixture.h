#pragma once
// The update tests' HTTP server on 127.0.0.1 (its own thread, so the code
// under test may block the main thread in libcurl), and an Ed25519 key pair
// made for the test run.

#include "fixtures/http_test_server.h"

#include <QByteArray>
#include <QString>

struct TestKeyPair {
    TestKeyPair();
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;
    QString PublicBase64() const;
    QString PublicPem() const;
    QByteArray Sign(const QByteArray& data) const;

    void* m_key;  // EVP_PKEY*
};
