// The system's clocks, display and application-data folder for the editor.
#include "editor/juce/EditorEnvironment.h"

#include "screen/juce/PicturePreparation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle {
namespace {

// Wraps the framework's clocks and primary display in plain functions and gathers them into one
// record of callbacks and a folder. systemEditorEnvironment builds a new record at each call,
// while editorEnvironment hands out a reference to one shared instance.
double systemSteadyMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::int64 systemWallMs() noexcept
{
    return juce::Time::currentTimeMillis();
}

std::optional<double> systemMainDisplayHeight()
{
    if (const juce::Displays::Display* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return static_cast<double>(main->userArea.getHeight());
    return std::nullopt;
}

} // namespace

EditorEnvironment systemEditorEnvironment()
{
    return { hiResSeconds, systemSteadyMs, systemWallMs, systemMainDisplayHeight,
             juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory) };
}

EditorEnvironment& editorEnvironment()
{
    // Built on the first call, so JUCE is not asked for the folder before then.
    static EditorEnvironment environment = systemEditorEnvironment();
    return environment;
}

} // namespace vantle
