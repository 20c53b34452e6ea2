// The block loop over the drive engine itself, and the test whether motion drives any target.
#include "blockloop/MotionBlockLoop.h"

namespace ravelstrike {

bool motionDrivesTargets(const TargetMotion& motion, const EngineSettings& settings) noexcept
{
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        const bool owned = motion.current.targets[k].active || ((motion.current.knockedOutMask >> i) & 1u) != 0;
        if (owned && settings.targets[k].amount != 0.0f)
            return true;
    }
    return false;
}

void processEngineBlock(TargetMotion& motion, DriveEngine& engine, float* left, float* right, int n,
                        const EngineSettings& settings, ScopeFeed* feed) noexcept
{
    runMotionBlock(motion, engine, left, right, n, settings, feed);
}

} // namespace ravelstrike
