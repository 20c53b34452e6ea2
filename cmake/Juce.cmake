# JUCE settings shared by every JUCE target, and the one static library of JUCE modules with
# VST3 hosting that the host tool and the host tests share (JUCE compiles once per purpose).

# Options every JUCE target needs here: there is no VST2 SDK, no web view, no curl, no splash.
set(CINDER_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0)

# JUCE module sources compile inside the target that links them; they warn under g++ 12, so JUCE
# targets get JUCE's recommended flags without -Werror (our own sources get cinder_warnings).
function(cinder_juce_target target)
    target_compile_definitions(${target} PUBLIC ${CINDER_JUCE_DEFINITIONS})
    target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags)
endfunction()

# Our own sources inside a JUCE target: -Werror on those files only (cmake/Warnings.cmake).
function(cinder_own_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${CINDER_WARNING_FLAGS}")
endfunction()

# The JUCE modules a plug-in host needs, compiled once with VST3 hosting on. WAV is the only
# file format the tools read and write, so the codecs that need system libraries are off.
add_library(cinder_juce_hosting STATIC)
target_link_libraries(cinder_juce_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(cinder_juce_hosting
    PUBLIC
        ${CINDER_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_FLAC=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=0)
# Consumers see the module headers and definitions without compiling the modules again.
target_include_directories(cinder_juce_hosting INTERFACE
    $<TARGET_PROPERTY:cinder_juce_hosting,INCLUDE_DIRECTORIES>)
target_compile_definitions(cinder_juce_hosting INTERFACE
    $<TARGET_PROPERTY:cinder_juce_hosting,COMPILE_DEFINITIONS>)

# A GoogleTest program over the plug-in's shared code (every .cpp in dir and in any further
# folders given, which may be glob patterns): it takes the shared code's headers and definitions
# and links its library, so JUCE is not compiled again. It also gets the shared test support
# (tests/support, the allocation counter).
function(cinder_plugin_test_program name dir)
    set(_src)
    foreach(d ${dir} ${ARGN})
        file(GLOB _more CONFIGURE_DEPENDS ${d}/*.cpp)
        list(APPEND _src ${_more})
    endforeach()
    if(NOT _src)
        return()
    endif()
    add_executable(${name} ${_src})
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:CinderHollow,INCLUDE_DIRECTORIES>
                                               ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:CinderHollow,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE CinderHollow cinder_test_support GTest::gtest GTest::gtest_main)
    cinder_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
