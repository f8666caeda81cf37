#pragma once

#include "test_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vellmoor::host_api::testing {

// The built program in demo mode on a free loopback port, with the limits
// it ships with and a private state folder.
class DemoProgram {
public:
    DemoProgram()
        : process({ HOST_API_BINARY, "--demo", "--listen", "127.0.0.1:0", "--state-dir", state.path().string() }, state / "stderr.log")
    {
        std::string line = process.first_line();
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+) "))) << line;
        port = m.empty() ? 0 : static_cast<unsigned short>(std::stoi(m[1]));
    }

    TempDir state;
    Process process;
    unsigned short port = 0;
};

}
