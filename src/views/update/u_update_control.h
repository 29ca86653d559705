#pragma once
// The update control file "qorupdcf.inf" that the update server publishes
// for this program, and the version numbers it compares.
//
// Format: UTF-8 text, one "key=value" per line; blank lines and lines that
// begin with "#" are ignored, unknown keys too (so later servers may add
// some). Keys:
//   version=1.4.2            newest version, 1 to 4 dot-separated numbers
//   url=/qoris/update/Tavrin.ex1
//                            download address of the new executable: a path
//                            on the control file's server, or a full URL;
//                            when missing the path above is used
//   signature=<base64>       Ed25519 signature (64 bytes) over the exact
//                            bytes of the downloaded executable, made with
//                            the vendor's private key; the program checks it
//                            against the public key of its installation
// "version" and "signature" are required.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct TqorUpdateControl {
    QString Version;
    QString Url;
    QByteArray Signature;  // raw 64 bytes

    static constexpr const char* kDefaultDownloadPath = "/qoris/update/Tavrin.ex1";
    static constexpr qint64 kMaxSize = 64 * 1024;

    // Empty when the text is not a valid control file; *why then tells why.
    static std::optional<TqorUpdateControl> Parse(const QByteArray& text, QString* why = nullptr);
};

// "1.4.2" -> {1,4,2}; empty when the text is not a version.
std::vector<int> ParseVersion(const QString& text);
// <0, 0, >0 like strcmp; missing trailing parts count as 0 ("1.2" == "1.2.0").
// An invalid version compares lower than any valid one.
int CompareVersions(const QString& a, const QString& b);
