#include "vm/power_actions.h"

namespace vellmoor::host_api {

std::optional<std::string> power_action_refusal(PowerAction action, const DomainFacts& facts)
{
    const PowerActionRule& rule = power_action_rule(action);
    if (rule.allowed.contains(facts.state) || (rule.while_active == WhileActive::Allowed && facts.active))
        return std::nullopt;
    std::string state(state_name(facts.state));
    switch (rule.refusal) {
    case PowerRefusal::AlreadyInState: return facts.name + " is already " + state;
    case PowerRefusal::NotRunning: return facts.name + " is not running";
    case PowerRefusal::WrongState: break;
    }
    return "cannot " + std::string(rule.verb) + " " + facts.name + ": it is " + state;
}

}
