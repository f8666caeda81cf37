/*
 * Tests the panic path: panic() passes a PanicInfo to the installed hook and then throws a Panic
 * that carries the same info. report_panic contains a hook that throws. Each test puts back the
 * hook that was installed before it.
 */
#include "webshell/panic.h"

#include <gtest/gtest.h>

#include <vector>

using namespace webshell;

TEST(Panic, ReportsThroughTheHookBeforeThrowing)
{
    std::vector<PanicInfo> reports;
    auto previous = set_panic_hook([&](const PanicInfo& info) { reports.push_back(info); });
    set_thread_name("worker");
    try {
        panic("built-in icon could not be decoded");
        FAIL() << "panic returned";
    } catch (const Panic& thrown) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(thrown.info().message, "built-in icon could not be decoded");
        EXPECT_NE(reports[0].location.find("panic_test.cpp:"), std::string::npos);
        // An rfind from position 0 can only match at the start, so this checks a prefix.
        EXPECT_EQ(describe_panic(reports[0]).rfind("thread 'worker' panicked at ", 0), 0u);
    }
    // Clears the name so that later tests on this thread are not described as 'worker'.
    set_thread_name("");
    auto ours = set_panic_hook(previous);
    EXPECT_TRUE(static_cast<bool>(ours));
}

TEST(Panic, AThrowingHookDoesNotEscapeTheReport)
{
    auto previous = set_panic_hook([](const PanicInfo&) { throw std::runtime_error("hook broke"); });
    EXPECT_NO_THROW(report_panic(PanicInfo { "m", "", "" }));
    set_panic_hook(previous);
}
