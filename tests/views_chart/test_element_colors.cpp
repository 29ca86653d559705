// The sensor colour by element order number.
#include "views/chart/u_element_colors.h"

#include <gtest/gtest.h>

TEST(Colours, ByElementOrder) {
    const QColor white(255, 255, 255), red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0), fuchsia(255, 0, 255),
        green(0, 128, 0), purple(128, 0, 128), aqua(0, 255, 255), lime(0, 255, 0), yellow(255, 255, 0);
    // Orders 9 to 16 repeat the colours of 1 to 8, except that 12 is yellow where 4 is fuchsia.
    const QColor expected[] = {white, red,   blue,  black, fuchsia, green,  purple, aqua, lime,
                               red,   blue,  black, yellow, green,  purple, aqua,   lime};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(ElementOrderColor(i), expected[i]) << i;
    // Outside 0 to 16, on either side, the colour is black, not a repeat of the table.
    EXPECT_EQ(ElementOrderColor(17), black);
    EXPECT_EQ(ElementOrderColor(-1), black);
}
