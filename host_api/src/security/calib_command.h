#pragma once

#include "core/api_error.h"

#include <string>
#include <string_view>

namespace vellmoor::host_api {

enum class CalibAction {
    Start,
    Stop,
    Home,
    Nudge,
    PresetSave,
    PresetGoto,
    Privacy,
    Arm,
    Config,
};

enum class PtzAxis {
    Pan,
    Tilt,
    Zoom,
    Focus,
};

// One command of the door camera's calibration bar, read from the path's
// last segment and the query ("nudge" with "axis=tilt&delta=18000").
struct CalibCommand {
    CalibAction action = CalibAction::Start;
    PtzAxis axis = PtzAxis::Pan; // Nudge
    int delta = 0;               // Nudge
    bool on = false;             // Privacy, Arm
    std::string audio_mode;      // Config
};

// Only the commands of the fixed table are accepted: a known command word,
// exactly the query keys it takes, a delta that is a plain integer within
// its axis's range, and a known audio mode. Anything else is a 400 that
// says why.
ApiResult<CalibCommand> parse_calib_command(std::string_view command, std::string_view query);

// The command as the agent's own path takes it ("nudge?axis=pan&delta=-18000").
std::string calib_command_path(const CalibCommand&);

std::string_view axis_name(PtzAxis);
// The largest step one nudge may take on that axis, either way.
int max_nudge(PtzAxis);

}
