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

}
