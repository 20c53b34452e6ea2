// Neutral answers of the host operations whose bodies live with the mission files and the demo
// engine: no mission list, nothing opened or saved, the demo never starts. Each goes when its
// real body arrives.
#include "RavelStrikeProcessor.h"

bool RavelStrikeProcessor::isMissionModified() { return false; }
std::vector<vantle::MissionEntry> RavelStrikeProcessor::listMissions() { return {}; }
std::int32_t RavelStrikeProcessor::getCurrentMissionIndex() { return -1; }
bool RavelStrikeProcessor::openMission (std::int32_t) { return false; }
bool RavelStrikeProcessor::saveMission (const juce::String&) { return false; }

std::int32_t RavelStrikeProcessor::startDemo() { return 1; }
std::int32_t RavelStrikeProcessor::getDemoStatus() { return 1; }
void RavelStrikeProcessor::stopDemo() {}
bool RavelStrikeProcessor::isDemoRunning() { return false; }
float RavelStrikeProcessor::getDemoMix() { return 0.0f; }
void RavelStrikeProcessor::captureDemoState() {}
void RavelStrikeProcessor::setDemoPaused (bool) {}
void RavelStrikeProcessor::requestDemoFadeOut() {}
bool RavelStrikeProcessor::isDemoFadeOutDone() { return true; }
void RavelStrikeProcessor::restoreDemoState() {}
bool RavelStrikeProcessor::isDemoRestoreDone() { return true; }
