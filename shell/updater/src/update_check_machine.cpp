/*
 * Maps one check outcome to actions: a log line when the updater is unconfigured or the check
 * failed, an announcement of the outcome's text on an update, and nothing otherwise.
 */
#include "vellmoor/updater/update_check_machine.h"

namespace vellmoor::updater {

UpdateCheckMachine::Actions UpdateCheckMachine::decide(const CheckOutcome& outcome)
{
    switch (outcome.kind) {
    case CheckOutcome::Kind::NotConfigured:
        return { .log_line = "[vellmoor updater] not configured: " + outcome.text };
    case CheckOutcome::Kind::Failed:
        return { .log_line = "[vellmoor updater] check failed: " + outcome.text };
    case CheckOutcome::Kind::NoUpdate:
        return {};
    case CheckOutcome::Kind::Update:
        return { .announce = outcome.text };
    }
    return {};
}

}
