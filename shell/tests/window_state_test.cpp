/*
 * Tests WindowStateStore, which saves window sizes by label into a JSON file in a folder and loads
 * them back. Damaged files, and entries that are missing, mistyped or out of range, fall back to
 * default sizes.
 */
#include "vellmoor/desktop/window_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vellmoor::desktop;
namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name)
{
    // The process id and test name keep concurrent runs apart. Removing the folder first means
    // every test starts with no state file.
    auto folder = fs::temp_directory_path() / ("vellmoor-window-state-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    return folder;
}

}

TEST(WindowStateStore, SizesRoundTripAndOtherWindowsAreKept)
{
    auto folder = scratch("roundtrip");
    WindowStateStore store(folder);
    EXPECT_TRUE(store.load().empty()) << "no file yet";
    ASSERT_TRUE(store.save({ { "main", { 365, 900 } }, { "other", { 10, 20 } } }));
    auto sizes = store.load();
    EXPECT_EQ(sizes.at("main"), (webshell::LogicalSize { 365, 900 }));
    EXPECT_EQ(sizes.at("other"), (webshell::LogicalSize { 10, 20 }));
    // No temporary file is left next to the state file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(WindowStateStore, DamagedFilesMeanDefaultSizes)
{
    struct Case {
        const char* name;
        std::string content;
        std::size_t entries;
    };
    // Non-integer, non-positive and huge sizes each drop their entry, and "x": 3 drops only itself
    // beside a good "main". An unparseable or non-object file yields no entries.
    const Case cases[] = {
        { "empty", "", 0 },
        { "truncated", R"({"main": {"width": 365, "hei)", 0 },
        { "not-an-object", "[1,2,3]", 0 },
        { "wrong-types", R"({"main": {"width": "365", "height": 900}})", 0 },
        { "negative", R"({"main": {"width": -5, "height": 900}})", 0 },
        { "zero", R"({"main": {"width": 0, "height": 900}})", 0 },
        { "absurd", R"({"main": {"width": 99999999, "height": 900}})", 0 },
        { "fractional", R"({"main": {"width": 365.5, "height": 900}})", 0 },
        { "one-good-one-bad", R"({"main": {"width": 400, "height": 500}, "x": 3})", 1 },
        { "binary", std::string("\xff\xfe\x00garbage", 10), 0 },
    };
    for (const auto& c : cases) {
        auto folder = scratch(c.name);
        fs::create_directories(folder);
        std::ofstream(folder / ".window-state.json") << c.content;
        EXPECT_EQ(WindowStateStore(folder).load().size(), c.entries) << c.name;
        fs::remove_all(folder);
    }
}

TEST(WindowStateStore, AnUnwritableFolderIsAnErrorNotACrash)
{
    // Nothing can be created under /proc, so save must return an error value instead of crashing.
    WindowStateStore store("/proc/vellmoor-cannot-exist");
    auto saved = store.save({ { "main", { 365, 900 } } });
    EXPECT_FALSE(saved.has_value());
}
