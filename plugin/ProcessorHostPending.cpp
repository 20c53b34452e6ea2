// Neutral answers of the host operations whose bodies live with the mission files: no mission
// list, nothing opened or saved. Each goes when its real body arrives.
#include "RavelStrikeProcessor.h"

bool RavelStrikeProcessor::isMissionModified() { return false; }
std::vector<vantle::MissionEntry> RavelStrikeProcessor::listMissions() { return {}; }
std::int32_t RavelStrikeProcessor::getCurrentMissionIndex() { return -1; }
bool RavelStrikeProcessor::openMission (std::int32_t) { return false; }
bool RavelStrikeProcessor::saveMission (const juce::String&) { return false; }
