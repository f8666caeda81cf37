/*
 * Reports unrecoverable failures through one replaceable hook shared by all threads, then throws
 * them as Panic. panic stamps the message with its call site and with the name this thread gave
 * set_thread_name, passes it to report_panic and then throws. The hook sits in a shared_ptr that
 * is copied under the mutex, so a report runs outside the lock even while another thread replaces
 * the hook.
 */
#include "webshell/panic.h"

#include "webshell/log_sink.h"

#include <memory>
#include <mutex>
#include <utility>

namespace webshell {

namespace {

std::mutex g_hook_mutex; // guards g_hook
std::shared_ptr<const PanicHook> g_hook;

thread_local std::string t_thread_name;

}

std::string describe_panic(const PanicInfo& info)
{
    std::string text = "panicked";
    if (!info.thread.empty())
        text = "thread '" + info.thread + "' " + text;
    if (!info.location.empty())
        text += " at " + info.location;
    return text + ":\n" + info.message;
}

PanicHook set_panic_hook(PanicHook hook)
{
    // An empty hook is stored as null, so report_panic falls back to the default reporter.
    auto replacement = hook ? std::make_shared<const PanicHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(g_hook_mutex);
    auto previous = std::exchange(g_hook, std::move(replacement));
    if (previous)
        return *previous;
    return default_panic_report;
}

void default_panic_report(const PanicInfo& info)
{
    log_to_stderr(describe_panic(info));
}

void report_panic(const PanicInfo& info) noexcept
{
    std::shared_ptr<const PanicHook> hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_hook;
    }
    try {
        if (hook)
            (*hook)(info);
        else
            default_panic_report(info);
    } catch (...) {
        // A failing report must not turn one failure into two.
    }
}

Panic::Panic(PanicInfo info)
    : std::runtime_error(info.message)
    , m_info(std::move(info))
{
}

void panic(std::string message, std::source_location where)
{
    PanicInfo info {
        std::move(message),
        std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column()),
        t_thread_name,
    };
    report_panic(info);
    throw Panic(std::move(info));
}

void set_thread_name(std::string name)
{
    t_thread_name = std::move(name);
}

const std::string& thread_name()
{
    return t_thread_name;
}

}
