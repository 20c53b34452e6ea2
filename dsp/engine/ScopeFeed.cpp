// The scope feed's clearing and its lock-free count-down.
#include "engine/ScopeFeed.h"

#include <algorithm>

namespace ravelstrike {

void ScopeFeed::clear() noexcept
{
    activeSamples.store(0, std::memory_order_relaxed);
    for (auto& v : ring)
        v.store(0.0f, std::memory_order_relaxed);
    writeIndex.store(0, std::memory_order_relaxed);
    written.store(0, std::memory_order_relaxed);
    for (int k = 0; k < 4; ++k)
    {
        residualDb[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
        bandLevelDb[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
        centreHz[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
        targetAmountDb[static_cast<std::size_t>(k)].store(0.0f, std::memory_order_relaxed);
    }
}

void ScopeFeed::countDown(std::int32_t count) noexcept
{
    std::int32_t v = activeSamples.load(std::memory_order_relaxed);
    // A request that lands between the load and the store wins: the exchange fails and retries.
    while (!activeSamples.compare_exchange_weak(v, std::max(0, v - std::max(0, count)),
                                                std::memory_order_relaxed))
    {
    }
}

} // namespace ravelstrike
