// Check values of passwords: both stored forms, empty and foreign values.

#include "core/data/u_password.h"
#include "core/util/u_general_utils.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct VerifyCase {
    const char* name;
    QString typed;
    QString stored;
    bool verifies;
};

} // namespace

TEST(Password, VerificationTable)
{
    // The salted value has to be made at run time, because each call draws a new salt and no
    // literal could match it.
    const QString salted = PasswordCheckValue(QString::fromUtf8("Žluťoučký kůň"));
    const QString digest = QString::fromLatin1(Sha1Hex(QString::fromUtf8("heslo1")));
    // Stored values fall into digest, salted, empty and unusable ones. The last case keeps the
    // shape of the salted form but carries a count of 999999999; it must be refused without
    // hashing that often, or the test would run for a very long time.
    const VerifyCase cases[] = {
        {"digest form, right password", QString::fromUtf8("heslo1"), digest, true},
        {"digest form, wrong password", QStringLiteral("heslo2"), digest, false},
        {"digest form, lower-case stored digest is not the stored form", QStringLiteral("heslo1"), digest.toLower(), false},
        {"salted form, right password", QString::fromUtf8("Žluťoučký kůň"), salted, true},
        {"salted form, wrong password", QString::fromUtf8("Zlutoucky kun"), salted, false},
        {"salted form, empty typed text", QString(), salted, false},
        {"empty stored value never verifies", QString(), QString(), false},
        {"empty stored value, some text", QStringLiteral("x"), QString(), false},
        {"plain text stored is no known form", QStringLiteral("heslo1"), QStringLiteral("heslo1"), false},
        {"broken salted value", QStringLiteral("heslo1"), QStringLiteral("pbkdf2_sha256$abc$$"), false},
        {"work factor out of bounds", QStringLiteral("heslo1"),
         QStringLiteral("pbkdf2_sha256$999999999$c2FsdA==$aGFzaA=="), false},
    };
    for (const VerifyCase& c : cases)
        EXPECT_EQ(VerifyPassword(c.typed, c.stored), c.verifies) << c.name;
}

TEST(Password, SaltedFormIsNeverTakenForADigest)
{
    const QString a = PasswordCheckValue(QStringLiteral("tajne"));
    const QString b = PasswordCheckValue(QStringLiteral("tajne"));
    EXPECT_NE(a, b) << "every check value gets its own salt";
    for (const QString& v : {a, b}) {
        EXPECT_TRUE(IsSaltedCheckValue(v));
        EXPECT_FALSE(IsDigestCheckValue(v));
        // Checks the digest shape, 40 upper-case hex characters, without relying on
        // IsDigestCheckValue, so a mistake in that function cannot hide an overlap of the two
        // forms.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^[0-9A-F]{40}$")).match(v).hasMatch());
        EXPECT_FALSE(v.contains(QStringLiteral("tajne")));
        EXPECT_LE(v.size(), 128) << "fits nUSERS.password";
    }
    // Together with the table above this means that a user stored with an empty password cannot
    // log in by typing nothing.
    EXPECT_TRUE(PasswordCheckValue(QString()).isEmpty()) << "an empty password stores no value";
}
