// A ZoneSink that writes every call as one line of text, so that tests compare whole call
// sequences ("grab 0", "move 0 1000 1.5 -12", "release 0", "msg DEFEND").
#pragma once

#include "field/ZoneSink.h"

#include <sstream>
#include <string>
#include <vector>

class RecordingZoneSink : public rsface::ZoneSink
{
public:
    std::vector<std::string> calls;

    void zoneGrabbed(int index) override { add("grab", index); }
    void zoneMoved(int index, double hz, double octaves, double db) override
    {
        std::ostringstream s;
        s << "move " << index << ' ' << hz << ' ' << octaves << ' ' << db;
        calls.push_back(s.str());
    }
    void zoneReleased(int index) override { add("release", index); }
    void zoneMessage(std::string_view text) override { calls.push_back("msg " + std::string(text)); }
    void zoneThrown(int index, double hz, double db, double octavesPerSecond, double dbPerSecond) override
    {
        std::ostringstream s;
        s << "throw " << index << ' ' << hz << ' ' << db << ' ' << octavesPerSecond << ' ' << dbPerSecond;
        calls.push_back(s.str());
    }
    void zoneStopped(int index) override { add("stop", index); }

private:
    void add(const char* what, int index) { calls.push_back(std::string(what) + ' ' + std::to_string(index)); }
};
