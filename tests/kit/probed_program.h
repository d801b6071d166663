// The real program started under the frame probe (frame_probe.cpp,
// preloaded), and what the probe writes back: the frames it swapped, the
// captures it took and its state lines.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/kit_settings.h"
#include "kit/processes.h"

struct ProbeRequest {
    std::string frames; // "1,360": capture these swaps, end after the last
    long holdFrame = 0; // wait after this swap until "resume" appears
    std::vector<std::string> args = {};
    bool displayOnCommandLine = false; // -display instead of $DISPLAY
};

// Starts the real program in `folder` with the probe preloaded, writing its
// files there; it gets cache and config folders of its own in `folder`, as
// startCommand's commands do.
Program startProgram(const std::string& folder, const ProbeRequest& request);
// Waits for a program started by startProgram to draw its last requested
// frame and end, for as long as it keeps drawing: false (and kills it) once
// no frame has come for `stallSeconds`. `whileWaiting`, if given, is called
// every tenth of a second meanwhile.
bool waitForLastFrame(Program& program, int* status = nullptr, const std::function<void()>& whileWaiting = {},
                      double stallSeconds = kitSettings::stallSeconds);
// The frames a program started by startProgram has swapped so far.
long framesSwapped(const Program& program);

// The probe's "name value ..." lines.
using State = std::map<std::string, std::vector<double>>;
State readState(const std::string& path);
