#include "vm/power_actions.h"

#include <gtest/gtest.h>

#include <set>

using namespace vellmoor::host_api;

namespace {

enum class Process {
    None,
    Exists,
};

DomainFacts domain(VmState state, Process process)
{
    DomainFacts f;
    f.name = "web1";
    f.state = state;
    f.active = process == Process::Exists;
    return f;
}

}

TEST(PowerActions, ApplyToTheStatesOfTheTable)
{
    using enum PowerAction;
    struct Case {
        VmState state;
        Process process;
        std::set<PowerAction> allowed;
    };
    const Case cases[] = {
        { VmState::Running, Process::Exists, { Shutdown, Reboot, Pause, Destroy } },
        { VmState::Blocked, Process::Exists, { Shutdown, Reboot, Pause, Destroy } },
        { VmState::Paused, Process::Exists, { Shutdown, Resume, Destroy } },
        { VmState::Suspended, Process::Exists, { Shutdown, Resume, Destroy } },
        { VmState::ShuttingDown, Process::Exists, { Destroy } },
        { VmState::ShutOff, Process::None, { Start } },
        { VmState::Crashed, Process::None, { Start, Destroy } },
        { VmState::Crashed, Process::Exists, { Start, Destroy } },
        // A domain libvirt cannot place can still be force-stopped while
        // its process lives.
        { VmState::NoState, Process::Exists, { Destroy } },
        { VmState::NoState, Process::None, {} },
    };
    for (const Case& c : cases) {
        for (PowerAction action : { Start, Shutdown, Reboot, Pause, Resume, Destroy }) {
            auto refusal = power_action_refusal(action, domain(c.state, c.process));
            EXPECT_EQ(!refusal.has_value(), c.allowed.contains(action))
                << power_action_rule(action).verb << " in " << state_name(c.state) << (c.process == Process::Exists ? " (active)" : "");
        }
    }
}

TEST(PowerActions, RefusalsNameTheVmAndItsState)
{
    struct Case {
        PowerAction action;
        VmState state;
        std::string text;
    };
    const Case cases[] = {
        { PowerAction::Start, VmState::Paused, "web1 is already paused" },
        { PowerAction::Shutdown, VmState::ShutOff, "cannot shut down web1: it is shut-off" },
        { PowerAction::Reboot, VmState::Paused, "cannot reboot web1: it is paused" },
        { PowerAction::Pause, VmState::ShuttingDown, "cannot pause web1: it is shutting-down" },
        { PowerAction::Resume, VmState::Running, "cannot resume web1: it is running" },
        { PowerAction::Destroy, VmState::ShutOff, "web1 is not running" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(power_action_refusal(c.action, domain(c.state, Process::None)), c.text);
}
