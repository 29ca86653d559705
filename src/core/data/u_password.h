#pragma once
// Check values of user passwords. A password is never stored: nUSERS.PASSWORD
// holds either the older digest form (SHA-1 of the password's windows-1250
// bytes as 40 upper-case hex digits) or the salted form written for every new
// or changed password:
//   pbkdf2_sha256$<iterations>$<salt, base64>$<hash, base64>
// The '$' separators and lower-case letters keep it from ever being read as
// 40 hex digits. Verification accepts both forms.

#include <QString>

// Work factor of new check values (about 50 ms on a current workstation).
inline constexpr int PasswordHashIterations = 100000;

// The salted check value of a password, with a fresh random salt. An empty
// password gives an empty text (the column is cleared).
QString PasswordCheckValue(const QString& password, int iterations = PasswordHashIterations);

// Whether the typed text verifies against the stored check value. An empty
// stored value never verifies; neither does a text of no known form.
bool VerifyPassword(const QString& typed, const QString& stored);

bool IsDigestCheckValue(const QString& stored);
bool IsSaltedCheckValue(const QString& stored);
