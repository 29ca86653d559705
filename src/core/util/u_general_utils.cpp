/*
 * Converts loosely typed values for display and storage, and answers questions about the machine
 * the program runs on. The variant readers look at the native type first and fall back to
 * TryTextToFloat for texts; FormatMeasuredValue builds on VarToIntDef for its state. Proxy
 * settings flow from the environment through ProxyEntry to GetIEProxy, whose list
 * GetIEProxyHostPort takes apart again, so these two must agree on its form. The sound volume is
 * the one changing value kept here, while PinLocalTimeZone changes the environment of the process.
 */
#include "core/util/u_general_utils.h"

#include <QFileInfo>

#include <ctime>

#include "core/base/u_variant_types.h"

#include "core/util/u_string_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Starts with both 16-bit channel words at 65535, full volume. Being atomic, it can be set and
// read from different threads without a lock.
std::atomic<std::uint32_t> g_waveOutVolume{0xFFFFFFFFu};

// The value of a proxy variable as "host:port" without scheme or credentials.
QString ProxyEntry(const char* lower, const char* upper) {
    // The lower-case name wins; the upper-case one is asked only when the first is unset or blank.
    QString value = qEnvironmentVariable(lower).trimmed();
    if (value.isEmpty())
        value = qEnvironmentVariable(upper).trimmed();
    if (value.isEmpty())
        return {};
    const QUrl url(value.contains(QLatin1String("://")) ? value : QStringLiteral("http://") + value);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // Without a port the proxy is asked on curl's default proxy port.
    return url.host() + QLatin1Char(':') + QString::number(url.port(1080));
}

}  // namespace

// Tests the native types before the text, so numbers need no parsing. The text "0,0" reaches
// TryTextToFloat and gives false, "2" gives true, and "abc" or an empty text gives def.
bool VarToBoolDef(const QVariant& value, bool def) {
    if (value.isNull() || !value.isValid())
        return def;
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    if (IsIntegerVariant(value))
        return value.toLongLong() != 0;
    if (IsFloatVariant(value))
        return value.toDouble() != 0.0;
    const QString t = TrimBoth(value.toString());
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double d = 0;
    if (TryTextToFloat(t, d))
        return d != 0.0;
    return def;
}

int VarToIntDef(const QVariant& value, int def) {
    if (value.isNull() || !value.isValid())
        return def;
    double d = 0;
    if (IsIntegerVariant(value)) {
        // Unsigned 64-bit values are compared as unsigned. Through toLongLong the largest one
        // would turn into -1 and pass the range check below as a valid int.
        if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
            const qulonglong u = value.toULongLong();
            return u <= static_cast<qulonglong>(std::numeric_limits<int>::max()) ? static_cast<int>(u) : def;
        }
        const qlonglong v = value.toLongLong();
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? static_cast<int>(v)
                                                                                              : def;
    }
    if (IsFloatVariant(value)) {
        d = value.toDouble();
    } else {
        const QString t = TrimBoth(value.toString());
        bool ok = false;
        // Whole numbers are read exactly here. Other texts go through TryTextToFloat: "12,6"
        // becomes 13, while "3000000000" parses there but fails the range check and gives def.
        const int v = t.toInt(&ok);
        if (ok)
            return v;
        if (!TryTextToFloat(t, d))
            return def;
    }
    // NaN must leave here: both range comparisons below are false for it, and casting it to int is
    // undefined.
    if (!std::isfinite(d))
        return def;
    // Rounding comes before the range check, so 2147483647.4 still fits as 2147483647. In the
    // default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    d = std::nearbyint(d);
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(d);
}

QByteArray Sha1Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper();
}

// The digest depends on the code page: an accented letter is one byte in ToAnsi's result but two
// in UTF-8, so digests of UTF-8 bytes will not match these.
QByteArray Sha1Hex(const QString& text) { return Sha1Hex(ToAnsi(text)); }


QString FormatMeasuredValue(int elementType, const QVariant& value, const QVariant& state, const QString& unit,
                            int decimals) {
    const QString text = value.isNull() ? QString() : value.toString();
    // The state is judged before the value, so an error state hides even a valid number. A missing
    // or unreadable state counts as 0 and lets the value through.
    const int st = VarToIntDef(state, 0);
    switch (st) {
    case 2: return QStringLiteral("ERR min");
    case 3: return QStringLiteral("ERR_max");
    case 4: return QStringLiteral("ERR ADC");
    case 5: return QStringLiteral("ERR C");
    case 6: return QStringLiteral("ERR HW");
    case 15: return QStringLiteral("ERR F");
    default: break;
    }
    double number = 0;
    if (IsFloatVariant(value) || IsIntegerVariant(value)) {
        number = value.toDouble();
        if (!std::isfinite(number))
            return text;
    } else if (!TryTextToFloat(text, number)) {
        return text;
    }
    // Types below 16 are analog: 4.256 with one decimal and unit "°C" reads "4,3 °C" under a Czech
    // default locale. Decimals outside 0 to 15 give the plain text instead.
    if (elementType < 16) {
        if (decimals < 0 || decimals > 15)
            return text;
        return QLocale().toString(number, 'f', decimals) + QLatin1Char(' ') + unit;
    }
    // Digital values are matched as text, not as numbers: the text "1" passes, the text "1.0"
    // gives "ERR_dig (1.0)". Type 16 lies between the two ranges and returns its plain text.
    if (elementType >= 17 && elementType <= 50) {
        static const QStringList digits = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                           QStringLiteral("3"), QStringLiteral("4")};
        if (!digits.contains(text))
            return QStringLiteral("ERR_dig (") + text + QLatin1Char(')');
        // Only type 33 has words, and only for 0 and 1; its values 2 to 4 come back as digits.
        if (elementType == 33) {
            if (text == QLatin1String("0"))
                return QString::fromUtf8("Zavřené");
            if (text == QLatin1String("1"))
                return QString::fromUtf8("Otevřené");
        }
        return text;
    }
    return text;
}

// Numbers without a name, such as 9, 11 and 12, give a null text.
QString JournalDataTypeName(int journalDataType) {
    switch (journalDataType) {
    case 1: return QStringLiteral("Klient");
    case 2: return QString::fromUtf8("Zákazník");
    case 3: return QStringLiteral("Lokalita");
    case 4: return QStringLiteral("Objekt");
    case 5: return QStringLiteral("Prvek");
    case 6: return QStringLiteral("Datalogger");
    case 7: return QStringLiteral("Modul");
    case 8: return QStringLiteral("Senzor");
    case 10: return QStringLiteral("Objekty mimo meze");
    case 13: return QStringLiteral("Servis");
    default: return QString();
    }
}

QString GetComputerNameText() { return QSysInfo::machineHostName(); }

QString GetWindowsVersionName() { return QSysInfo::prettyProductName(); }

QString GetLocalIpAddress() {
    QString loopback;
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        const auto flags = nif.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& e : nif.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (a.isLoopback()) {
                // The first loopback address is only remembered, because a later interface may
                // still offer a real one; it is returned once the whole walk finds nothing better.
                if (loopback.isEmpty())
                    loopback = a.toString();
                continue;
            }
            return a.toString();
        }
    }
    return loopback;
}

QString GetMacAddress() {
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        if (nif.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString mac = nif.hardwareAddress();
        // Six hex pairs and five colons make 17 characters; hardware addresses of another length
        // are passed over, as is the all-zero one. The interface need not be up.
        if (mac.size() == 17 && mac != QLatin1String("00:00:00:00:00:00"))
            return mac.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return {};
}

bool SetWaveOutVolume(int device, std::uint32_t volume) {
    // Both accepted numbers share one stored volume. A refused device leaves that volume
    // unchanged.
    if (device != -1 && device != 0)
        return false;
    g_waveOutVolume.store(volume);
    return true;
}

std::uint32_t WaveOutVolume() { return g_waveOutVolume.load(); }

QString GetTempDirectory() { return IncludeTrailingBackslash(QDir::tempPath()); }

bool IsIdInList(const QString& id, const QString& list) {
    if (id.isEmpty())
        return false;
    QString run;
    // Runs one step past the end, so that a run of digits closing the list is compared too. For id
    // "12" the list "112;12" matches at that last step, while "112;120" does not. Runs are
    // compared as text, so "7" is not found in "07".
    for (qsizetype i = 0; i <= list.size(); ++i) {
        const bool digit = i < list.size() && list.at(i) >= QLatin1Char('0') && list.at(i) <= QLatin1Char('9');
        if (digit) {
            run.append(list.at(i));
        } else {
            if (!run.isEmpty() && run == id)
                return true;
            run.clear();
        }
    }
    return false;
}

QString GetSpecialFolderPath(int csidl) {
    QStandardPaths::StandardLocation where;
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: where = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: where = QStandardPaths::DocumentsLocation; break;
    case CSIDL_MYMUSIC: where = QStandardPaths::MusicLocation; break;
    case CSIDL_MYVIDEO: where = QStandardPaths::MoviesLocation; break;
    case CSIDL_MYPICTURES: where = QStandardPaths::PicturesLocation; break;
    case CSIDL_FONTS: where = QStandardPaths::FontsLocation; break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: where = QStandardPaths::GenericDataLocation; break;
    case CSIDL_INTERNET_CACHE: where = QStandardPaths::GenericCacheLocation; break;
    // Returns at once, since no location has been chosen for the lookup below.
    default: return {};
    }
    return QStandardPaths::writableLocation(where);
}

QString IncludeTrailingBackslash(const QString& path) {
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}


QString GetFileVersionText(const QString& versionNumbers) {
    const QStringList parts = versionNumbers.split(QLatin1Char('.'));
    // A part that is missing or not a number counts as 0, so an empty text yields "0.0.0".
    auto part = [&](int i) { return i < parts.size() ? parts.at(i).toInt() : 0; };
    QString text = QStringLiteral("%1.%2.%3").arg(part(0)).arg(part(1)).arg(part(2));
    if (part(3) != 0)
        text += QLatin1Char('.') + QString::number(part(3)) +
                QString::fromUtf8(" vývojová verze - není určeno pro produkční prostředí");
    return text;
}

QString GetFileVersionText() {
#ifdef TAVRIN_VERSION
    return GetFileVersionText(QStringLiteral(TAVRIN_VERSION));
#else
    return GetFileVersionText(QString());
#endif
}

QString GetIEProxy() {
    const QString http = ProxyEntry("http_proxy", "HTTP_PROXY");
    const QString https = ProxyEntry("https_proxy", "HTTPS_PROXY");
    if (http.isEmpty() && https.isEmpty())
        return {};
    if (http == https)
        return http;
    QStringList entries;
    if (!http.isEmpty())
        entries << QStringLiteral("http=") + http;
    if (!https.isEmpty())
        entries << QStringLiteral("https=") + https;
    return entries.join(QLatin1Char(';'));
}

void GetIEProxyHostPort(const QString& protocol, QString& host, int& port) {
    host.clear();
    port = 0;
    QString proxy = GetIEProxy();
    if (proxy.isEmpty())
        return;
    // The "=" belongs to the key: "http=" cannot match inside "https=". From
    // "http=a:8080;https=b:3128" the protocol "https" is found at 12, and the text after its key
    // is "b:3128". A single "host:port" without "=" serves whichever protocol is asked for.
    const QString key = protocol + QLatin1Char('=');
    const qsizetype at = proxy.indexOf(key);
    if (at < 0 && proxy.contains(QLatin1Char('=')))
        return;  // proxies only for other protocols
    if (at >= 0) {
        proxy = proxy.mid(at + key.size());
        const qsizetype end = proxy.indexOf(QLatin1Char(';'));
        if (end >= 0)
            proxy.truncate(end);
    }
    const qsizetype colon = proxy.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    host = proxy.left(colon);
    bool ok = false;
    const int p = proxy.mid(colon + 1).toInt(&ok);
    port = ok ? p : 0;
}

void PinLocalTimeZone() {
    // A TZ set by the user or the system wins, and without the file there is nothing to point to.
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    // Makes the C library take over the new TZ value now.
    tzset();
}
