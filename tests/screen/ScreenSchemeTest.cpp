// The colour scheme table: its entries and the fall-back of indices outside it.
#include "screen/ScreenScheme.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ScreenScheme, TableHoldsTwelveNamedSchemesAndFallsBackToAmber)
{
    // Held by reference because the fall-back check below compares addresses: an index outside the
    // table must yield this very entry, not an equal copy.
    const vantle::ScreenScheme& amber = vantle::screenScheme(0);
    EXPECT_STREQ(amber.name, "Amber");
    EXPECT_FLOAT_EQ(amber.phosphor[0], 1.0f);
    EXPECT_FLOAT_EQ(amber.phosphor[1], 0.639f);
    EXPECT_FLOAT_EQ(amber.phosphor[2], 0.141f);
    EXPECT_FLOAT_EQ(amber.background[0], 0.078f);
    EXPECT_FLOAT_EQ(amber.background[1], 0.047f);
    EXPECT_FLOAT_EQ(amber.background[2], 0.012f);
    EXPECT_STREQ(vantle::screenScheme(11).name, "Harbor Blue");
    EXPECT_FLOAT_EQ(vantle::screenScheme(11).secondAccent[1], 0.922f);

    // 12 is the first index past the last scheme, and -1 covers the negative side.
    for (const int index : { 12, 13, 1000, -1 })
        EXPECT_EQ(&vantle::screenScheme(index), &amber) << index;

    // A set drops repeated names, so a duplicate among twelve schemes would leave 11 and fail the
    // size check at the end.
    std::set<std::string> names;
    for (int i = 0; i < vantle::kScreenSchemeCount; ++i)
    {
        const vantle::ScreenScheme& s = vantle::screenScheme(i);
        names.insert(s.name);
        for (const float* colour : { s.phosphor, s.firstAccent, s.secondAccent, s.background })
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(colour[c] >= 0.0f && colour[c] <= 1.0f) << s.name;
        // The three background channels are summed; Amber gives 0.078 + 0.047 + 0.012 = 0.137,
        // well under the limit.
        EXPECT_LT(s.background[0] + s.background[1] + s.background[2], 0.3f) << s.name << ": the glass is dark";
    }
    EXPECT_EQ(names.size(), 12u);
}
