// The rig's real processor behind a host double without a demo script: the only way this machine
// shows the tutorial. Its first frame offers the tour (the rig makes it a first run).
#pragma once

#include "support/EditorRig.h"

namespace editortest {

struct TourRig
{
    EditorRig rig { EditorRig::Options { 1000.0, false, true } };
    testsupport::ForwardingMachineHost through { rig.machine };

    TourRig()
    {
        through.demoScriptEmpty = true;
        rig.open(&through);
    }
    vantle::TutorialMode& tour() { return *rig.editor().tutorial; }
    float follow() { return rig.editor().parameterValue("follow"); }
};

} // namespace editortest
