// The reading rule of the editor's target hit-box history: a target's box as it was a moment ago.
#include "screen/juce/ScreenOwner.h"

namespace vantle {

bool pastHitBox(const TargetHitHistory& history, int index, double cutoff, TargetHitBox& box)
{
    const auto found = history.find(index);
    if (found == history.end() || found->second.empty())
        return false;
    const std::deque<TargetHitSample>& samples = found->second;
    for (auto s = samples.rbegin(); s != samples.rend(); ++s)
        if (s->time <= cutoff)
        {
            box = s->box;
            return true;
        }
    box = samples.front().box;
    return true;
}

} // namespace vantle
