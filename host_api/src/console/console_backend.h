#pragma once

#include "core/api_error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellmoor::host_api {

// Where a console's output goes. Both may be called from any thread.
struct ConsoleSink {
    std::function<void(std::string)> output;
    std::function<void(std::string reason)> closed;
};

// An attached serial console.
class ConsoleChannel {
public:
    virtual ~ConsoleChannel() = default;
    virtual void send(std::string_view input) = 0;
    virtual void resize(int cols, int rows) = 0;
    virtual void close() = 0;
};

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // Refuses a VM that does not exist (404) or does not run (409).
    virtual ApiResult<std::unique_ptr<ConsoleChannel>> attach(std::string_view vm, ConsoleSink) = 0;
};

// What a text frame from the terminal is: typed input, or the resize
// message {"type":"resize","cols":C,"rows":R}. A resize message whose
// numbers are missing or out of range (1 to 1000) is dropped, never typed
// into the guest.
struct ConsoleFrame {
    enum class Kind {
        Input,
        Resize,
        Dropped,
    };
    Kind kind = Kind::Input;
    int cols = 0;
    int rows = 0;
};
ConsoleFrame classify_console_frame(std::string_view frame);

// The greeting a console attach prints first.
std::string console_banner(std::string_view vm);

// Serial bytes arrive in arbitrary pieces, but a WebSocket text frame must
// be whole UTF-8: this holds back a split sequence until its rest arrives
// and replaces bytes that can never be UTF-8.
class Utf8Assembler {
public:
    std::string push(std::string_view bytes);

private:
    std::string m_pending;
};

}
