# Warnings are errors on our own sources only: JUCE's module sources compile inside our
# JUCE targets and warn under g++ 12, so JUCE targets get the flags without -Werror.
# The fuzz tree compiles with clang, whose warnings differ from g++'s: there they are shown, not
# fatal, so that the g++ trees stay the judges of warnings.
if(CINDERHOLLOW_FUZZ)
    set(CINDER_WARNING_FLAGS -Wall -Wextra)
else()
    set(CINDER_WARNING_FLAGS -Wall -Wextra -Werror)
endif()

function(cinder_warnings target)
    target_compile_options(${target} PRIVATE ${CINDER_WARNING_FLAGS})
endfunction()

# A static library of one JUCE-free folder: every .cpp in it (and in its generated/ folder) is a
# source, so that parallel work on one folder never edits the same build file. Its include root
# is root, so that sources name headers as "folder/Header.h".
function(cinder_plain_library target dir root)
    file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/generated/*.cpp)
    if(NOT _src)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${root})
        return()
    endif()
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC ${root})
    cinder_warnings(${target})
endfunction()

# A DSP library: one folder of dsp/ ("stages/Stage.h").
function(cinder_dsp_library target dir)
    cinder_plain_library(${target} ${dir} ${PROJECT_SOURCE_DIR}/dsp)
endfunction()

# The JUCE-free part of one ui/ folder ("screen/ScreenRaster.h"). Its JUCE components live in the
# folder's juce/ subfolder, which this leaves out; they compile inside the plug-in's shared code.
function(cinder_ui_library target dir)
    cinder_plain_library(${target} ${dir} ${PROJECT_SOURCE_DIR}/ui)
endfunction()
