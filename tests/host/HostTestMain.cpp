// The host tests' main: the JUCE runtime a host needs lives for the whole run.
#include "PluginHost.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    cinderhost::Session session;
    return RUN_ALL_TESTS();
}
