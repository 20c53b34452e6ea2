// What the scene's gesture and sink files share: the engines of the tree in use.
#pragma once

#include "RavelStrikeProcessor.h"

namespace rsface {

/// The demo's engines while the demo runs, else the processor's own. Message thread.
inline ravelstrike::EngineSet& engineInUse (RavelStrikeProcessor& processor) noexcept
{
    auto* demo = processor.isDemoRunning() ? processor.demoRecord() : nullptr;
    return demo != nullptr ? demo->set : processor.mainSet;
}

} // namespace rsface
