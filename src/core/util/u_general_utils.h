#pragma once
// Small helpers shared across the program: variant conversion with defaults,
// SHA-1 text digests, bit tests, measured-value texts,
// journal data-type names and facts about the workstation.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>


// The default when the variant is null or does not convert. Texts convert
// when they read "true"/"false" (any case) or as a number (non-zero is true).
bool VarToBoolDef(const QVariant& value, bool def);
// The default when the variant is null or does not convert ("12a" does not).
// Floating-point values round half to even.
int VarToIntDef(const QVariant& value, int def);

// SHA-1 of the bytes as 40 upper-case hex digits.
QByteArray Sha1Hex(const QByteArray& bytes);
// SHA-1 of the text's bytes in the workstation's ANSI code page.
QByteArray Sha1Hex(const QString& text);

inline bool IsBitSet(std::uint32_t value, int bit) { return (value >> (bit & 31)) & 1u; }
inline std::uint32_t IncludeBit(std::uint32_t value, int bit) { return value | (1u << (bit & 31)); }


// Display text of a measured value: error states as short texts, analog
// values with their decimals and unit (locale decimal separator), digital
// values as digits or door texts. Any failure gives the value as text.
QString FormatMeasuredValue(int elementType, const QVariant& value, const QVariant& state,
                            const QString& unit, int decimals);

QString JournalDataTypeName(int journalDataType);

// Names the local time zone file in TZ when TZ is not set. Without it the C
// library looks at /etc/localtime again on every local-time conversion (a
// file-system call per date of every loaded row). Call first thing in main(),
// before any thread runs; a change of the system's zone then needs a restart.
void PinLocalTimeZone();

// The computer's host name; empty when it cannot be read.
QString GetComputerNameText();
// The operating system's name as the user knows it (the distribution's
// pretty name on Linux, e.g. "Debian GNU/Linux 12 (bookworm)").
QString GetWindowsVersionName();
// The first IPv4 address of an active network interface (loopback only when
// there is no other); empty when there is none.
QString GetLocalIpAddress();
// The first network adapter's hardware address as "AA-BB-CC-DD-EE-FF";
// empty when there is none.
QString GetMacAddress();

// Volume for the program's sound output: low word left, high word right
// channel (0..65535). Only the default device (-1 or 0) is supported; other
// devices are refused with false. Players read WaveOutVolume().
bool SetWaveOutVolume(int device, std::uint32_t volume);
std::uint32_t WaveOutVolume();

// The temporary folder, ending with "/".
QString GetTempDirectory();

// True when the id equals one of the maximal runs of decimal digits of the
// list (any other character separates).
bool IsIdInList(const QString& id, const QString& list);

// Shell folder numbers that the program asks for.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_MYMUSIC = 0x000D,
    CSIDL_MYVIDEO = 0x000E,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_FONTS = 0x0014,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_INTERNET_CACHE = 0x0020,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_MYPICTURES = 0x0027,
    CSIDL_COMMON_DOCUMENTS = 0x002E,
};
// The folder of that number on this system (without a trailing "/"); empty
// for a number without a counterpart. The common application data folder is
// the user's data folder (~/.local/share), the one a user can write.
QString GetSpecialFolderPath(int csidl);

// Appends the path separator "/" when the text does not end with it (an
// empty text gets one).
QString IncludeTrailingBackslash(const QString& path);


// The program version: major.minor.release, and for a build number other
// than 0 "." + build + " vývojová verze - není určeno pro produkční prostředí".
QString GetFileVersionText();
QString GetFileVersionText(const QString& versionNumbers);

// The proxies of the environment (http_proxy, https_proxy, or their upper-case
// forms) as a list "http=host:port;https=host:port", or one "host:port" when
// both are the same; empty when none is set. Credentials are left out.
QString GetIEProxy();
// Host and port of the proxy for the protocol; empty host and 0 when none.
void GetIEProxyHostPort(const QString& protocol, QString& host, int& port);
