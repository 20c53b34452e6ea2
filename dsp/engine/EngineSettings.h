// The engine's settings record, by the engine's own path. The record lives in the header-only
// records target, which the engine and the motion engine share without depending on each other.
#pragma once

#include "records/EngineSettings.h"
