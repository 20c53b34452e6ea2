// The home follower: a target's focus or dB changed, so its home record is written afresh from
// both current values, on whichever thread made the change.
#include "RavelStrikeProcessor.h"

#include <algorithm>
#include <cmath>

void RavelStrikeProcessor::HomeFollower::parameterChanged (const juce::String& parameterId, float)
{
    if (processor.loading.load())
        return;
    if (parameterId.length() < 3 || parameterId[0] != 'z' || parameterId[1] < '1' || parameterId[1] > '4')
        return;
    const auto t = static_cast<std::size_t> (parameterId[1] - '1');
    const std::atomic<float>* focus = focusValues[t];
    const std::atomic<float>* db = dbValues[t];
    if (focus == nullptr || db == nullptr)
        return;
    // The record reads the values itself, so a writer that finds another writing leaves its
    // change to that one, which reads again: the latest change wins.
    processor.mainSet.motion.homes[t].store ([focus, db] (double& x, double& y, std::int32_t& sign) noexcept {
        const float hz = focus->load (std::memory_order_relaxed);
        const float dB = db->load (std::memory_order_relaxed);
        if (dB == 0.0f)
            return false; // not placed
        x = std::log2 (std::max (static_cast<double> (hz), 1.0));
        y = std::abs (static_cast<double> (dB));
        sign = dB < 0.0f ? -1 : 1;
        return true;
    });
}
