/*
 * Wraps the 1Password command-line tool: run builds the argument vector from the configured
 * program, the given arguments and an optional --account pair, hands it with the input and timeout
 * to the injected runner, and wipes its copy of the input afterwards. installed, signed_in and
 * read are built on that runner, and failure turns any unsuccessful outcome into one line for the
 * operator.
 */
#include "secrets/password_manager_cli.h"

#include <regex>

namespace vellmoor::host_api {

PasswordManagerCli::PasswordManagerCli(PasswordManagerConfig config, ProgramRunner run)
    : m_config(std::move(config))
    , m_run(std::move(run))
{
}

ProgramOutcome PasswordManagerCli::run(std::vector<std::string> args, std::string input)
{
    ProgramRun r;
    r.argv.push_back(m_config.program);
    r.argv.insert(r.argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    if (!m_config.account.empty()) {
        r.argv.push_back("--account");
        r.argv.push_back(m_config.account);
    }
    r.input = std::move(input);
    r.timeout = m_config.timeout;
    ProgramOutcome outcome = m_run(r);
    wipe(r.input);
    return outcome;
}

bool PasswordManagerCli::installed()
{
    ProgramRun r { { m_config.program, "--version" }, {}, m_config.timeout };
    // Only NotInstalled counts as missing; a version call that fails or times out still counts as
    // installed.
    return m_run(r).end != ProgramEnd::NotInstalled;
}

SecretResult<void> PasswordManagerCli::signed_in()
{
    auto outcome = run({ "whoami", "--format", "json" });
    if (outcome.succeeded())
        return {};
    return std::unexpected(failure(outcome));
}

SecretResult<Secret> PasswordManagerCli::read(std::string_view reference)
{
    // Anything else could be taken for an option of the tool.
    if (!reference.starts_with("op://"))
        return std::unexpected("the secret reference must start with op://");
    auto outcome = run({ "read", "--no-newline", std::string(reference) });
    if (!outcome.succeeded()) {
        wipe(outcome.out);
        return std::unexpected(failure(outcome));
    }
    // The moved-from string is wiped as well, in case it kept any of the value.
    Secret value(std::move(outcome.out));
    wipe(outcome.out);
    // An empty answer is reported as an error rather than returned as a secret.
    if (value.empty())
        return std::unexpected("1Password answered an empty value for " + std::string(reference));
    return value;
}

std::string PasswordManagerCli::failure(const ProgramOutcome& outcome)
{
    switch (outcome.end) {
    case ProgramEnd::NotInstalled:
        return std::string(kPasswordManagerMissing);
    case ProgramEnd::TimedOut:
        return "1Password did not answer in time (was the request approved in the 1Password app?)";
    case ProgramEnd::CouldNotRun:
        return "the 1Password CLI (op) could not be started";
    case ProgramEnd::Exited:
        break;
    }
    std::string line = outcome.err;
    while (!line.empty() && (line.front() == '\n' || line.front() == ' '))
        line.erase(0, 1);
    if (auto nl = line.find('\n'); nl != std::string::npos)
        line.resize(nl);
    static const std::regex kPrefix(R"(^\[ERROR\]\s+\S+\s+\S+\s+)");
    // For "[ERROR] <day> <time> item not found", the tag and the two words after it are dropped,
    // leaving "item not found".
    line = std::regex_replace(line, kPrefix, "");
    // When standard error held nothing, only the exit status is left to report.
    if (line.empty())
        return "op exited with status " + std::to_string(outcome.exit_code);
    return line;
}

}
