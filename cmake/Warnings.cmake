# Warnings are errors on our own sources only: JUCE's module sources compile inside our
# JUCE targets and warn under g++ 12, so JUCE targets get the flags without -Werror.
function(cinder_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A static library of one DSP folder: every .cpp in it (and in its generated/ folder) is a source,
# so that parallel work on one folder never edits the same build file.
function(cinder_dsp_library target dir)
    file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/generated/*.cpp)
    if(NOT _src)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/dsp)
        return()
    endif()
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/dsp)
    cinder_warnings(${target})
endfunction()
