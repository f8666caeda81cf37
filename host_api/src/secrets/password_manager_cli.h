#pragma once

#include "host/process.h"
#include "secrets/secret.h"
#include "secrets/secret_backend.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

struct PasswordManagerConfig {
    std::string program = "op";
    std::string account; // the account's short name; empty: the tool's default
    std::string vault = "Vellmoor";
    // The desktop app may ask the operator to approve a call; a call that is
    // not approved in time fails rather than hold a request worker.
    std::chrono::milliseconds timeout { 10'000 };
};

using ProgramRunner = std::function<ProgramOutcome(const ProgramRun&)>;

// The 1Password command-line tool, run with fixed argument lists and never
// through a shell; a secret goes to it on standard input and comes back on
// standard output, never as an argument.
class PasswordManagerCli {
public:
    explicit PasswordManagerCli(PasswordManagerConfig, ProgramRunner = run_program);

    const PasswordManagerConfig& config() const { return m_config; }

    bool installed();
    // Empty when signed in, else why not.
    SecretResult<void> signed_in();
    // The value a secret reference ("op://vault/item/field") names.
    SecretResult<Secret> read(std::string_view reference);
    // `op <args...> [--account A]`, with `input` on standard input.
    ProgramOutcome run(std::vector<std::string> args, std::string input = {});

    // The first line of what the tool said on a failure, without its
    // "[ERROR] <date> <time>" prefix; "not installed" and time-outs in words.
    static std::string failure(const ProgramOutcome&);

private:
    PasswordManagerConfig m_config;
    ProgramRunner m_run;
};

inline constexpr std::string_view kPasswordManagerMissing = "the 1Password CLI (op) is not installed on this host";

}
