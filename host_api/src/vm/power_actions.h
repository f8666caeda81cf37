#pragma once

#include "vm/domain_facts.h"
#include "vm/vm_state.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

enum class PowerAction {
    Start,
    Shutdown,
    Reboot,
    Pause,
    Resume,
    Destroy,
};

// A set of run states, usable in constant tables.
class VmStates {
public:
    constexpr VmStates(std::initializer_list<VmState> states)
    {
        for (VmState s : states)
            m_bits |= bit(s);
    }
    constexpr bool contains(VmState s) const { return (m_bits & bit(s)) != 0; }

private:
    static constexpr unsigned bit(VmState s) { return 1u << static_cast<unsigned>(s); }
    unsigned m_bits = 0;
};

// Whether a domain that still holds host resources (a process exists)
// qualifies whatever its state: libvirt may report such a domain as
// no-state.
enum class WhileActive {
    StateDecides,
    Allowed,
};

// How a refusal reads.
enum class PowerRefusal {
    AlreadyInState, // "web1 is already running"
    WrongState, // "cannot reboot web1: it is paused"
    NotRunning, // "web1 is not running"
};

struct PowerActionRule {
    PowerAction action;
    std::string_view verb; // as a refusal says it: "cannot <verb> web1"
    VmStates allowed;
    WhileActive while_active;
    PowerRefusal refusal;
};

// The states each power action applies to, one row per action in the
// enum's order. What the action does to the domain is VmControl::power's
// part.
inline constexpr PowerActionRule kPowerActionRules[] = {
    { PowerAction::Start, "start", { VmState::ShutOff, VmState::Crashed }, WhileActive::StateDecides, PowerRefusal::AlreadyInState },
    { PowerAction::Shutdown, "shut down", { VmState::Running, VmState::Paused, VmState::Blocked, VmState::Suspended }, WhileActive::StateDecides, PowerRefusal::WrongState },
    { PowerAction::Reboot, "reboot", { VmState::Running, VmState::Blocked }, WhileActive::StateDecides, PowerRefusal::WrongState },
    { PowerAction::Pause, "pause", { VmState::Running, VmState::Blocked }, WhileActive::StateDecides, PowerRefusal::WrongState },
    { PowerAction::Resume, "resume", { VmState::Paused, VmState::Suspended }, WhileActive::StateDecides, PowerRefusal::WrongState },
    { PowerAction::Destroy, "force-stop", { VmState::Crashed }, WhileActive::Allowed, PowerRefusal::NotRunning },
};

constexpr bool rules_follow_the_enum()
{
    int i = 0;
    for (const PowerActionRule& rule : kPowerActionRules)
        if (static_cast<int>(rule.action) != i++)
            return false;
    return i == static_cast<int>(PowerAction::Destroy) + 1;
}
static_assert(rules_follow_the_enum(), "kPowerActionRules needs one row per PowerAction, in order");

constexpr const PowerActionRule& power_action_rule(PowerAction action)
{
    return kPowerActionRules[static_cast<int>(action)];
}

// Why `action` does not apply to the domain as it is now (the answer's
// text, sent with 409), or nothing when it does.
std::optional<std::string> power_action_refusal(PowerAction, const DomainFacts&);

}
