#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vellmoor::host_api {

struct ProcessResult {
    int exit_code = -1; // -1 when it could not run or was killed
    bool started = false; // false when the program could not be run at all
    std::string output; // standard output and error, cut at 64 KiB
};

// Runs a program with a fixed argument list, found on PATH, without a
// shell: no argument is ever interpreted. Standard input is /dev/null. A
// program that outlives `timeout` is killed.
ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::seconds timeout = std::chrono::seconds(30));

enum class ProgramEnd {
    Exited,
    NotInstalled, // not found on PATH
    TimedOut,     // killed at the time limit
    CouldNotRun,
};

// One run of a program for a caller that needs its streams apart: what it
// is given on standard input (a secret passes there, never as an argument,
// where any user could read it in /proc), and its output and errors.
struct ProgramRun {
    std::vector<std::string> argv;
    std::string input;
    std::chrono::milliseconds timeout { 10'000 };
};

struct ProgramOutcome {
    ProgramEnd end = ProgramEnd::CouldNotRun;
    int exit_code = -1;
    std::string out; // standard output, cut at 1 MiB
    std::string err; // standard error, cut at 64 KiB

    bool succeeded() const { return end == ProgramEnd::Exited && exit_code == 0; }
};

// Like run_process: a fixed argument list, found on PATH, no shell.
ProgramOutcome run_program(const ProgramRun&);

}
