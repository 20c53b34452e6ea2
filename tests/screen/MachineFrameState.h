// This machine's frame state for the screen tests: every face option on (segment font, halo text,
// the type-change effect, the gear in the header), a named mission, the type padded to the six
// letters of the longest name, an undo history and the pause control, on a quiet field.
#pragma once

#include "screen/ScreenState.h"

namespace screentest {

inline vantle::ScreenState machineState()
{
    vantle::ScreenState s;
    s.segmentFont = s.haloText = s.typeChangeEffect = s.settingsInHeader = true;
    s.settingsInFooter = false;
    s.typeName = " WARM ";
    s.missionTitle = "MIDNIGHT OIL";
    s.missionUnnamed = false;
    s.undoAvailable = s.canUndo = s.canRedo = s.pauseControl = true;
    s.now = 10.0;
    return s;
}

} // namespace screentest
