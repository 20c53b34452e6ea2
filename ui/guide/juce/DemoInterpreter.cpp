// The demo's interpreter: the script's actions and the ghost cursor at a script time. Until the
// interpreter is built the demo plays its steps, pauses and resumes without performing actions
// and shows no cursor.
#include "guide/juce/DemoMode.h"

namespace vantle {

void DemoMode::runActions(double) {}

void DemoMode::updateCursor(double) {}

} // namespace vantle
