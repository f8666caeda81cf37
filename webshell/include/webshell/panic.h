#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace webshell {

// An unrecoverable error: a broken invariant or a failure the program
// cannot carry on from. It is reported through the process-wide panic hook
// at the moment it happens, then thrown as `Panic` so that a guard around a
// native callback can contain it.
struct PanicInfo {
    std::string message;
    std::string location; // "file:line:column", or empty when unknown
    std::string thread;   // the thread's name, or empty
};

// "panicked at <location>:\n<message>", the description the hook reports.
std::string describe_panic(const PanicInfo&);

using PanicHook = std::function<void(const PanicInfo&)>;

// Installs `hook` and returns the hook it replaces.
PanicHook set_panic_hook(PanicHook hook);

// The report made when no hook has been installed: the description on
// standard error.
void default_panic_report(const PanicInfo&);

// Runs the installed hook (or the default report). Never throws.
void report_panic(const PanicInfo&) noexcept;

class Panic : public std::runtime_error {
public:
    explicit Panic(PanicInfo info);
    const PanicInfo& info() const { return m_info; }

private:
    PanicInfo m_info;
};

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

// Names the calling thread for panic reports.
void set_thread_name(std::string name);
const std::string& thread_name();

}
