// The host's transport as the block callback reads it from the play head: the motion engine takes
// it once per block to run its clock against the song position.
#pragma once

/// One block's transport. Plain value; the default is a stopped host without a song position.
struct HostTransport
{
    bool playing = false;           ///< the host plays (always false for the demo's motion)
    bool songPositionValid = false; ///< the host gives a song position
    double songPositionBeats = 0.0; ///< song position in quarter-note beats; 0 when not given
    double tempoBpm = 120.0;        ///< the host's tempo when given, else 120
};
