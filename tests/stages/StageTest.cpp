// Stage interface: curve helpers, biquad designs, characterisation and level look-ups.
#include "stages/Stage.h"

#include <gtest/gtest.h>

using kerv::vesk::tanhPade;
using kerv::vesk::fastSine;

TEST(TanhPade, SaturatesExactlyBeyondItsRange)
{
    EXPECT_EQ(tanhPade(4.98), 1.0);
    EXPECT_EQ(tanhPade(-4.98), -1.0);
    EXPECT_NEAR(tanhPade(4.97), 0.99999938, 1e-8);
    EXPECT_LT(tanhPade(4.97), 1.0);
}
