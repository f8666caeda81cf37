/*
 * Checks a calibration command from the console against fixed tables and turns it back into the
 * agent's path. parse_calib_command looks the word up in kCommands and requires the query to hold
 * exactly that rule's keys, once each. It then checks the values for each action: axis and delta
 * against kAxes, on as 0 or 1, and the audio mode against kAudioModes. calib_command_path writes
 * only the fields that action uses, so a command must be parsed before it is forwarded.
 */
#include "security/calib_command.h"

#include "core/http.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace vellmoor::host_api {

namespace {

struct AxisRule {
    PtzAxis axis;
    std::string_view name;
    int max_step;
};

// Pan and tilt move in hundredths of a degree, zoom and focus in the
// camera's own steps; one nudge never asks for more than half a turn.
constexpr std::array<AxisRule, 4> kAxes { {
    { PtzAxis::Pan, "pan", 18000 },
    { PtzAxis::Tilt, "tilt", 18000 },
    { PtzAxis::Zoom, "zoom", 100 },
    { PtzAxis::Focus, "focus", 255 },
} };

struct CommandRule {
    std::string_view word;
    CalibAction action;
    // Unused slots are empty views, and parse_calib_command counts only the non-empty ones.
    std::array<std::string_view, 2> keys; // the query keys it takes, all of them
};

constexpr std::array<CommandRule, 9> kCommands { {
    { "start", CalibAction::Start, {} },
    { "stop", CalibAction::Stop, {} },
    { "home", CalibAction::Home, {} },
    { "nudge", CalibAction::Nudge, { "axis", "delta" } },
    { "preset-save", CalibAction::PresetSave, {} },
    { "preset-goto", CalibAction::PresetGoto, {} },
    { "privacy", CalibAction::Privacy, { "on" } },
    { "arm", CalibAction::Arm, { "on" } },
    { "config", CalibAction::Config, { "audio_mode" } },
} };

constexpr std::array<std::string_view, 3> kAudioModes { "event-only", "vad-continuous", "full" };

std::unexpected<ApiError> refuse(std::string why)
{
    return api_error(400, std::move(why));
}

}

std::string_view axis_name(PtzAxis axis)
{
    for (auto& rule : kAxes)
        if (rule.axis == axis)
            return rule.name;
    return "pan";
}

int max_nudge(PtzAxis axis)
{
    for (auto& rule : kAxes)
        if (rule.axis == axis)
            return rule.max_step;
    return 0;
}

ApiResult<CalibCommand> parse_calib_command(std::string_view command, std::string_view query)
{
    const CommandRule* rule = nullptr;
    for (auto& r : kCommands)
        if (r.word == command)
            rule = &r;
    if (!rule)
        return refuse("unknown calibration command");

    auto pairs = parse_query(query);
    // Counting the pairs against the rule's keys refuses extra parameters. For example, "stop"
    // with any query fails here, and so does "privacy" with "on=1&x=2".
    std::size_t wanted = 0;
    for (auto key : rule->keys)
        wanted += key.empty() ? 0 : 1;
    if (pairs.size() != wanted)
        return refuse(std::string(command) + " takes " + (wanted == 0 ? "no parameters" : "exactly its parameters"));
    // Yields the key's value only when it occurs exactly once, and null when it is absent or
    // repeated. So "axis=pan&axis=tilt" passes the count of two yet fails the check below.
    auto value_of = [&](std::string_view key) -> const std::string* {
        const std::string* found = nullptr;
        for (auto& [k, v] : pairs)
            if (k == key) {
                if (found)
                    return nullptr;
                found = &v;
            }
        return found;
    };
    for (auto key : rule->keys)
        if (!key.empty() && !value_of(key))
            return refuse(std::string(command) + " needs " + std::string(key) + " once");

    CalibCommand out;
    out.action = rule->action;
    switch (rule->action) {
    case CalibAction::Nudge: {
        // Dereferencing is sound here because the loop above made sure each key of the rule is
        // present once.
        const std::string& axis = *value_of("axis");
        const AxisRule* found = nullptr;
        for (auto& a : kAxes)
            if (a.name == axis)
                found = &a;
        if (!found)
            return refuse("axis must be pan, tilt, zoom or focus");
        const std::string& delta = *value_of("delta");
        // Digits with an optional minus only: no blanks, no plus, no hex.
        bool plain = !delta.empty() && delta.size() <= 7;
        // At most seven characters keeps the number well within int. A lone "-" is refused because
        // the minus needs a digit after it, while "-18000" passes.
        for (std::size_t i = 0; plain && i < delta.size(); ++i)
            plain = (delta[i] >= '0' && delta[i] <= '9') || (i == 0 && delta[i] == '-' && delta.size() > 1);
        int value = 0;
        if (!plain || std::from_chars(delta.data(), delta.data() + delta.size(), value).ec != std::errc {})
            return refuse("delta must be a whole number");
        // The bound is symmetric: tilt allows -18000 to 18000, so 18001 is refused with the range
        // in the message.
        if (value < -found->max_step || value > found->max_step)
            return refuse("delta for " + axis + " must be between -" + std::to_string(found->max_step) + " and " + std::to_string(found->max_step));
        out.axis = found->axis;
        out.delta = value;
        break;
    }
    case CalibAction::Privacy:
    case CalibAction::Arm: {
        const std::string& on = *value_of("on");
        if (on != "0" && on != "1")
            return refuse("on must be 1 or 0");
        out.on = on == "1";
        break;
    }
    case CalibAction::Config: {
        const std::string& mode = *value_of("audio_mode");
        bool known = false;
        for (auto m : kAudioModes)
            known = known || m == mode;
        if (!known)
            return refuse("audio_mode must be event-only, vad-continuous or full");
        // Only one of the three known modes reaches here, and each is letters and hyphens, so
        // calib_command_path can put it into the query unencoded.
        out.audio_mode = mode;
        break;
    }
    default:
        break;
    }
    return out;
}

std::string calib_command_path(const CalibCommand& c)
{
    switch (c.action) {
    case CalibAction::Start:
        return "start";
    case CalibAction::Stop:
        return "stop";
    case CalibAction::Home:
        return "home";
    case CalibAction::Nudge:
        // For the Nudge parsed from "axis=tilt&delta=-500" this yields
        // "nudge?axis=tilt&delta=-500". Fields the action does not use are left out.
        return "nudge?axis=" + std::string(axis_name(c.axis)) + "&delta=" + std::to_string(c.delta);
    case CalibAction::PresetSave:
        return "preset-save";
    case CalibAction::PresetGoto:
        return "preset-goto";
    case CalibAction::Privacy:
        return std::string("privacy?on=") + (c.on ? "1" : "0");
    case CalibAction::Arm:
        return std::string("arm?on=") + (c.on ? "1" : "0");
    case CalibAction::Config:
        return "config?audio_mode=" + c.audio_mode;
    }
    return "start";
}

}
