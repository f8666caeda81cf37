#pragma once

#include "webshell/loop.h"

#include <chrono>
#include <optional>
#include <string>

namespace vellmoor::updater {

// What one check found.
struct CheckOutcome {
    enum class Kind {
        NotConfigured,
        Failed,
        NoUpdate,
        Update,
    };
    Kind kind = Kind::NoUpdate;
    // The installer's text (NotConfigured, Failed) or the offered version
    // (Update).
    std::string text;
};

// The update check loop's decisions: the first check 10 s after start, then
// one every 6 hours for the life of the process. Each outcome becomes a line
// on standard error, an announcement to the console, or nothing.
class UpdateCheckMachine {
public:
    static constexpr std::chrono::milliseconds kFirstWait { std::chrono::seconds(10) };
    static constexpr std::chrono::milliseconds kInterval { std::chrono::hours(6) };

    using Input = CheckOutcome;
    struct Actions {
        std::optional<std::string> log_line;
        // The version to announce with "updater:update-available".
        std::optional<std::string> announce;
    };

    std::chrono::milliseconds first_wait() const { return kFirstWait; }
    webshell::LoopStep<Actions> step(const CheckOutcome& outcome) const { return { decide(outcome), kInterval }; }

    // The actions for one outcome; a single check outside the loop takes
    // the same ones.
    static Actions decide(const CheckOutcome& outcome);
};

}
