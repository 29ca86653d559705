// Variant conversion, digests, measured-value texts, versions,
// proxies, the stopwatch and workstation facts.

#include "core/base/u_global_constant.h"
#include "core/util/u_general_utils.h"
#include "qt_print.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(Variants, WithDefaults) {
    EXPECT_EQ(VarToIntDef(QVariant(QStringLiteral("12a")), 7), 7);
    EXPECT_EQ(VarToIntDef(QVariant(), 7), 7);
    EXPECT_EQ(VarToIntDef(QVariant(QStringLiteral(" 12 ")), 7), 12);
    EXPECT_EQ(VarToIntDef(QVariant(2.5), 7), 2);  // half to even
    EXPECT_EQ(VarToIntDef(QVariant(QStringLiteral("3,5")), 7), 4);
    EXPECT_EQ(VarToIntDef(QVariant(qint64(1) << 40), 7), 7);
    EXPECT_EQ(VarToIntDef(QVariant(true), 7), 1);

    EXPECT_TRUE(VarToBoolDef(QVariant(QStringLiteral("True")), false));
    EXPECT_FALSE(VarToBoolDef(QVariant(QStringLiteral("false")), true));
    EXPECT_TRUE(VarToBoolDef(QVariant(QStringLiteral("abc")), true));
    EXPECT_FALSE(VarToBoolDef(QVariant(QStringLiteral("abc")), false));
    EXPECT_TRUE(VarToBoolDef(QVariant(-1), false));
    EXPECT_FALSE(VarToBoolDef(QVariant(QStringLiteral("0")), true));
    EXPECT_TRUE(VarToBoolDef(QVariant(), true));
}

TEST(Digests, Sha1UpperHex) {
    EXPECT_EQ(Sha1Hex(QByteArray("abc")), QByteArray("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_EQ(Sha1Hex(QByteArray()), QByteArray("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"));
    // The text's bytes in the 8-bit code page, not UTF-8.
    EXPECT_EQ(Sha1Hex(U("heslo č")), Sha1Hex(QByteArray("heslo \xE8")));
    EXPECT_NE(Sha1Hex(U("heslo č")), Sha1Hex(U("heslo č").toUtf8()));
}

TEST(Bits, TestAndInclude) {
    EXPECT_TRUE(IsBitSet(0x80000000u, 31));
    EXPECT_FALSE(IsBitSet(0x80000000u, 30));
    EXPECT_TRUE(IsBitSet(2, 33));
    EXPECT_EQ(IncludeBit(0, 4), 16u);
}


TEST(MeasuredValue, Texts) {
    const QVariant none;
    EXPECT_EQ(FormatMeasuredValue(1, QVariant(21.5), QVariant(3), U("°C"), 1), U("ERR_max"));
    EXPECT_EQ(FormatMeasuredValue(1, QVariant(QStringLiteral("x")), QVariant(3), U("°C"), 1), U("ERR_max"));
    EXPECT_EQ(FormatMeasuredValue(1, QVariant(1), QVariant(2), U(""), 0), U("ERR min"));
    EXPECT_EQ(FormatMeasuredValue(1, QVariant(1), QVariant(15), U(""), 0), U("ERR F"));
    EXPECT_EQ(FormatMeasuredValue(33, QVariant(1), QVariant(0), U(""), 0), U("Otevřené"));
    EXPECT_EQ(FormatMeasuredValue(33, QVariant(0), none, U(""), 0), U("Zavřené"));
    EXPECT_EQ(FormatMeasuredValue(20, QVariant(7), QVariant(1), U(""), 0), U("ERR_dig (7)"));
    EXPECT_EQ(FormatMeasuredValue(20, QVariant(3), QVariant(1), U(""), 0), U("3"));
    EXPECT_EQ(FormatMeasuredValue(16, QVariant(7), QVariant(1), U(""), 0), U("7"));
    EXPECT_EQ(FormatMeasuredValue(1, QVariant(QStringLiteral("abc")), QVariant(1), U("°C"), 1), U("abc"));
    const QString expected = QLocale().toString(21.46, 'f', 1) + U(" °C");
    EXPECT_EQ(FormatMeasuredValue(1, QVariant(21.46), QVariant(1), U("°C"), 1), expected);
    EXPECT_EQ(FormatMeasuredValue(1, QVariant(21.46), QVariant(1), U("°C"), -2), U("21.46"));
}

TEST(JournalTypes, Names) {
    EXPECT_EQ(JournalDataTypeName(2), U("Zákazník"));
    EXPECT_EQ(JournalDataTypeName(10), U("Objekty mimo meze"));
    EXPECT_EQ(JournalDataTypeName(13), U("Servis"));
    EXPECT_EQ(JournalDataTypeName(9), QString());
}

TEST(Lists, IdInList) {
    EXPECT_TRUE(IsIdInList(QStringLiteral("12"), QStringLiteral("5,12;120")));
    EXPECT_FALSE(IsIdInList(QStringLiteral("2"), QStringLiteral("12,20")));
    EXPECT_TRUE(IsIdInList(QStringLiteral("20"), QStringLiteral("12,20")));
    EXPECT_FALSE(IsIdInList(QString(), QStringLiteral("1,,2")));
}

TEST(Versions, FileVersionText) {
    EXPECT_EQ(GetFileVersionText(QStringLiteral("3.2.1")), U("3.2.1"));
    EXPECT_EQ(GetFileVersionText(QStringLiteral("3.2.1.0")), U("3.2.1"));
    EXPECT_EQ(GetFileVersionText(QStringLiteral("3.2.1.7")),
              U("3.2.1.7 vývojová verze - není určeno pro produkční prostředí"));
    EXPECT_EQ(GetFileVersionText(), GetFileVersionText(QStringLiteral(TAVRIN_VERSION)));
}

class Proxy : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            saved.push_back(qgetenv(name));
            qunsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kNames); ++i)
            if (saved[i].isNull()) qunsetenv(kNames[i]); else qputenv(kNames[i], saved[i]);
    }
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"};
    std::vector<QByteArray> saved;
};

TEST_F(Proxy, PerProtocolAndShared) {
    QString host = QStringLiteral("stale");
    int port = 9;
    GetIEProxyHostPort(QStringLiteral("http"), host, port);
    EXPECT_EQ(host, QString());
    EXPECT_EQ(port, 0);
    EXPECT_EQ(GetIEProxy(), QString());

    qputenv("http_proxy", "http://10.0.0.1:8080/");
    qputenv("https_proxy", "http://user:tajne@10.0.0.1:8443");
    EXPECT_EQ(GetIEProxy(), U("http=10.0.0.1:8080;https=10.0.0.1:8443"));  // no credentials
    GetIEProxyHostPort(QStringLiteral("http"), host, port);
    EXPECT_EQ(host, U("10.0.0.1"));
    EXPECT_EQ(port, 8080);
    GetIEProxyHostPort(QStringLiteral("https"), host, port);
    EXPECT_EQ(port, 8443);
    GetIEProxyHostPort(QStringLiteral("ftp"), host, port);
    EXPECT_EQ(host, QString());
    EXPECT_EQ(port, 0);

    qunsetenv("https_proxy");
    qputenv("http_proxy", "10.0.0.1:3128");
    qputenv("HTTPS_PROXY", "10.0.0.1:3128");
    EXPECT_EQ(GetIEProxy(), U("10.0.0.1:3128"));
    GetIEProxyHostPort(QStringLiteral("ftp"), host, port);
    EXPECT_EQ(host, U("10.0.0.1"));
    EXPECT_EQ(port, 3128);
}

TEST(Stopwatch, DifferenceSurvivesTheWrapAround) {
    EXPECT_EQ(TickElapsedBetween(0xFFFFFF00u, 0x00000100u), 0x200u);
    EXPECT_EQ(TickElapsedBetween(1000, 1500), 500u);
    std::uint32_t tick = 0;
    TickStart(tick);
    EXPECT_LT(TickElapsed(tick), 60000u);
    EXPECT_FALSE(TickElapsedText(tick).isEmpty());
}

TEST(Workstation, FactsAndFolders) {
    EXPECT_FALSE(GetComputerNameText().isEmpty());
    EXPECT_FALSE(GetWindowsVersionName().isEmpty());
    const QString ip = GetLocalIpAddress();
    if (!ip.isEmpty())
        EXPECT_EQ(ip.count(QLatin1Char('.')), 3);
    const QString mac = GetMacAddress();
    if (!mac.isEmpty())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")).match(mac).hasMatch()) << mac.toStdString();
    EXPECT_TRUE(GetTempDirectory().endsWith(QLatin1Char('/')));
    EXPECT_EQ(GetTempDirectory(), QDir::tempPath() + QLatin1Char('/'));
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_PERSONAL).isEmpty());
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_COMMON_APPDATA).isEmpty());
    EXPECT_EQ(GetSpecialFolderPath(0x7777), QString());
    EXPECT_EQ(IncludeTrailingBackslash(QStringLiteral("/tmp")), U("/tmp/"));
    EXPECT_EQ(IncludeTrailingBackslash(QStringLiteral("/tmp/")), U("/tmp/"));
    EXPECT_EQ(IncludeTrailingBackslash(QString()), U("/"));
}

TEST(Sound, WaveOutVolumeOfTheDefaultDevice) {
    EXPECT_TRUE(SetWaveOutVolume(-1, 50000u * 65537u));
    EXPECT_EQ(WaveOutVolume(), 50000u * 65537u);
    EXPECT_FALSE(SetWaveOutVolume(3, 1));
    EXPECT_EQ(WaveOutVolume(), 50000u * 65537u);
}


}  // namespace
