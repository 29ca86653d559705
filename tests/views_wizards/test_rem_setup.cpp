// The remote set-up picker: what it reads from a panel's set-up text.
#include "views/tiles/fm_rem_setup.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Parses set-up texts with InitRemSetup and compares the numbers, the option list and the radio
// buttons that result, then shows that one bad option value rejects the whole text. The dialog is
// never shown.
TEST(RemSetup, OptionsAndNumbersOfTheText)
{
    // A number that is absent or unreadable (d=x) is expected as -1, and the empty part in ";;" is
    // passed over. Option ids count from 0 in text order. V=100 takes 1 byte, V=12345 takes 2, and
    // $1F is hexadecimal for 31.
    const struct {
        const char* text;
        int datalogger, modul, element;
        std::vector<RRemSetup> options;
    } cases[] = {
        {"D=12;M=3;E=7;V=100=Nízký výkon;V=12345=Vysoký výkon", 12, 3, 7,
         {{0, QString::fromUtf8("Nízký výkon"), 1, 100}, {1, QString::fromUtf8("Vysoký výkon"), 2, 12345}}},
        {"d=x;;V=$1F=Hex", -1, -1, -1, {{0, QStringLiteral("Hex"), 1, 31}}},
        {"D=1;M=2", 1, 2, -1, {}},
    };
    for (const auto& c : cases) {
        TfmRemSetupSelection dlg;
        ASSERT_TRUE(dlg.InitRemSetup(QString::fromUtf8(c.text))) << c.text;
        EXPECT_EQ(dlg.FDatalogger, c.datalogger) << c.text;
        EXPECT_EQ(dlg.FModul, c.modul) << c.text;
        EXPECT_EQ(dlg.FElement, c.element) << c.text;
        ASSERT_EQ(dlg.ARemSetup.size(), c.options.size()) << c.text;
        const auto buttons = dlg.rgText->findChildren<QRadioButton*>();
        // Stops here on a mismatch, because the loop below indexes both lists by the expected
        // count.
        ASSERT_EQ(size_t(buttons.size()), c.options.size()) << c.text;
        for (size_t i = 0; i < c.options.size(); ++i) {
            EXPECT_EQ(dlg.ARemSetup[i].id, c.options[i].id);
            EXPECT_EQ(dlg.ARemSetup[i].text, c.options[i].text);
            EXPECT_EQ(dlg.ARemSetup[i].bytes, c.options[i].bytes) << c.text;
            EXPECT_EQ(dlg.ARemSetup[i].value, c.options[i].value) << c.text;
            EXPECT_EQ(buttons[int(i)]->text(), c.options[i].text);
        }
        // The first option is chosen from the start.
        EXPECT_EQ(dlg.Chosen() ? dlg.Chosen()->id : 99u, c.options.empty() ? 99u : 0u) << c.text;
    }
}

TEST(RemSetup, AValueThatIsNoIntegerShowsNoPicker)
{
    TfmRemSetupSelection dlg;
    // The first option is valid, yet no button may be left over from it.
    EXPECT_FALSE(dlg.InitRemSetup(QStringLiteral("V=100=A;V=1x=B")));
    EXPECT_TRUE(dlg.rgText->findChildren<QRadioButton*>().isEmpty());
}

}  // namespace
