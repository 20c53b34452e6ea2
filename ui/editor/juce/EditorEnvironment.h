// What the editor reads of the world outside the machine: its clocks, the main display's user
// area and the application-data folder its settings file lives under. One process-wide record,
// read by each editor when it is made, so that tests replace every clock and folder in one place.
// Message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace vantle {

struct EditorEnvironment
{
    /// The high-resolution counter in seconds: the editor clock's base, `nowSeconds`, the
    /// screen's flash and wheel times and the frame cost (in milliseconds).
    double (*seconds)() noexcept;
    /// The steady millisecond counter (the chrome buttons' pressed look).
    double (*steadyMs)() noexcept;
    /// Wall-clock milliseconds, the clock of mouse events' time stamps.
    juce::int64 (*wallMs)() noexcept;
    /// The height in logical pixels of the main display's user area; none without a main display.
    std::function<std::optional<double>()> mainDisplayUserHeight;
    /// The folder the settings file's "Moxenbrook" folder goes in (the user's application data).
    juce::File applicationData;
};

/// The system's clocks, the desktop's main display and the user's application-data folder.
EditorEnvironment systemEditorEnvironment();

/// The record editors read when they are made (the system's until a test replaces it).
EditorEnvironment& editorEnvironment();

} // namespace vantle
