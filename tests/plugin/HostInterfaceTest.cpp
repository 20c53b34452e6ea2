// The front end's interface headers on their own: they compile before anything of the processor
// is included, and the spectrum view takes the scope feed's atomics as the feed holds them.
#include "host/MachineHost.h"
#include "host/MachineScene.h"

#include "engine/ScopeFeed.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert (std::is_abstract_v<vantle::MachineHost> && std::has_virtual_destructor_v<vantle::MachineHost>);
static_assert (std::is_abstract_v<vantle::MachineScene> && std::has_virtual_destructor_v<vantle::MachineScene>);

namespace
{
TEST (HostInterface, SpectrumViewReadsTheScopeFeedsAtomics)
{
    ravelstrike::ScopeFeed feed;
    const vantle::SpectrumView view { feed.ring.data(), ravelstrike::ScopeFeed::kRingSize, &feed.writeIndex, &feed.written,
                                      feed.residualDb.data(), feed.bandLevelDb.data(), feed.targetAmountDb.data(), 4 };
    feed.push (0.25f);
    feed.addWritten (1);
    feed.bandLevelDb[3].store (-40.0f);
    EXPECT_EQ (view.ring[0].load (std::memory_order_relaxed), 0.25f);
    EXPECT_EQ (view.writeIndex->load (std::memory_order_relaxed), 1);
    EXPECT_EQ (view.written->load (std::memory_order_relaxed), 1u);
    EXPECT_EQ (view.bandLevelDb[3].load (std::memory_order_relaxed), -40.0f);
}
} // namespace
