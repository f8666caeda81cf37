/*
 * Tests how MemoryPolicyStore loads, checks and saves the "memory_policy" object of a JSON prefs
 * file for a host of a given size. A file that is not a JSON object is moved aside to a ".bad"
 * copy and read as the defaults. A field that is out of range or of the wrong type falls back to
 * its own default on its own. The first update creates missing folders and the file with
 * owner-only modes. Readers of the store or of the file never see half of one policy mixed with
 * half of another.
 */
#include "app/file_util.h"
#include "host/memory_policy.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vellmoor::host_api {
namespace {

using testing::TempDir;

// A 62 GiB host: its default cap is 46080 MiB (the host less the reserve).
constexpr long long kHostMb = 63488;

void put(const std::filesystem::path& p, const std::string& text)
{
    // A false return from write_file_atomically fails the test.
    ASSERT_TRUE(write_file_atomically(p, text));
}

TEST(MemoryPolicyFile, ADamagedFileReadsAsTheDefaultsAndIsKeptAside)
{
    // None of these is a JSON object: broken text, an array, a string, an empty file, and a
    // two-byte binary string.
    for (const std::string& damaged : std::vector<std::string> { "{ not json", "[1, 2]", "\"text\"", "", std::string("\x00\xff", 2) }) {
        TempDir dir;
        auto file = dir / "prefs.json";
        put(file, damaged);
        MemoryPolicyStore store(file, kHostMb);
        EXPECT_EQ(store.get().total_vm_cap_mb, 46080);
        EXPECT_EQ(store.get().enforcement, "block");
        // The damaged file is renamed, not deleted, so the next line finds its bytes unchanged
        // under ".bad".
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(read_file(dir / "prefs.json.bad"), damaged);

        // Saving after a damaged load writes a fresh file and leaves the ".bad" copy untouched.
        ASSERT_TRUE(store.update({ { "enforcement", "warn" } }));
        auto saved = nlohmann::json::parse(*read_file(file));
        EXPECT_EQ(saved["memory_policy"]["enforcement"], "warn");
        EXPECT_EQ(read_file(dir / "prefs.json.bad"), damaged); // still there, as it was
    }
}

TEST(MemoryPolicyFile, AFileDamagedWhileRunningIsNotWrittenOver)
{
    TempDir dir;
    auto file = dir / "prefs.json";
    put(file, R"({"memory_policy": {"total_vm_cap_mb": 51200}, "other": 1})");
    MemoryPolicyStore store(file, kHostMb);
    EXPECT_EQ(store.get().total_vm_cap_mb, 51200);
    // The file is damaged after the store has loaded it, so the update works from the policy held
    // in memory: the loaded cap of 51200 survives, and the new reserve is added next to it.
    put(file, "{\"other\": 1, trunc");
    ASSERT_TRUE(store.update({ { "host_reserve_mb", 8192 } }));
    EXPECT_EQ(read_file(dir / "prefs.json.bad"), "{\"other\": 1, trunc");
    auto saved = nlohmann::json::parse(*read_file(file));
    EXPECT_EQ(saved["memory_policy"]["total_vm_cap_mb"], 51200);
    EXPECT_EQ(saved["memory_policy"]["host_reserve_mb"], 8192);
}

TEST(MemoryPolicyFile, AMissingFileOrFolderReadsAsTheDefaultsAndIsMadePrivate)
{
    TempDir dir;
    auto file = dir / "config" / "vellmoor" / "prefs.json";
    MemoryPolicyStore store(file, kHostMb);
    EXPECT_EQ(store.get().host_reserve_mb, 17408);
    // Only reading does not create the folder; it appears at the first update.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
    ASSERT_TRUE(store.update({ { "total_vm_cap_mb", 40960 } }));
    struct stat folder {}, saved {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(file.c_str(), &saved), 0);
    // The created folder is 0700 and the file is 0600, whatever the process umask would have
    // given.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(saved.st_mode & 0777, 0600u);
    // A new store on the same path reads the saved cap back.
    EXPECT_EQ(MemoryPolicyStore(file, kHostMb).get().total_vm_cap_mb, 40960);
}

TEST(MemoryPolicyFile, AValueOutOfRangeReadsAsItsDefault)
{
    struct Case {
        std::string policy;
        MemoryPolicy expected;
    };
    // The cases show each field judged alone. A cap of 0 falls back while the reserve of 1024 is
    // kept. 1e30 is out of range, and "45" is a string, not a number. The unknown enforcement
    // "strict" becomes "block", and a reserve of −5 falls back while "off" is kept. A policy that
    // is not an object gives every default.
    const Case cases[] = {
        { R"({"total_vm_cap_mb": 0, "host_reserve_mb": 1024})", { 46080, 1024, "block" } },
        { R"({"total_vm_cap_mb": 1e30})", { 46080, 17408, "block" } },
        { R"({"total_vm_cap_mb": "45", "enforcement": "strict"})", { 46080, 17408, "block" } },
        { R"({"host_reserve_mb": -5, "enforcement": "off"})", { 46080, 17408, "off" } },
        { R"("not an object")", { 46080, 17408, "block" } },
    };
    for (auto& c : cases) {
        TempDir dir;
        put(dir / "prefs.json", R"({"memory_policy": )" + c.policy + "}");
        MemoryPolicy p = MemoryPolicyStore(dir / "prefs.json", kHostMb).get();
        EXPECT_EQ(p.total_vm_cap_mb, c.expected.total_vm_cap_mb) << c.policy;
        EXPECT_EQ(p.host_reserve_mb, c.expected.host_reserve_mb) << c.policy;
        EXPECT_EQ(p.enforcement, c.expected.enforcement) << c.policy;
        // Valid JSON with bad values is fixed up in memory only; the file is not renamed to
        // ".bad".
        EXPECT_TRUE(std::filesystem::exists(dir / "prefs.json")) << c.policy; // readable JSON: not moved aside
    }
}

// Writers and readers at once: a reader, in the service or reading the file,
// only ever sees one whole policy or the other.
TEST(MemoryPolicyFile, ReadsWhileItIsWrittenSeeWholePolicies)
{
    TempDir dir;
    auto file = dir / "prefs.json";
    MemoryPolicyStore store(file, kHostMb);
    const nlohmann::json a { { "total_vm_cap_mb", 10240 }, { "host_reserve_mb", 1024 }, { "enforcement", "warn" } };
    const nlohmann::json b { { "total_vm_cap_mb", 20480 }, { "host_reserve_mb", 2048 }, { "enforcement", "off" } };
    ASSERT_TRUE(store.update(a));
    // Only the two exact triples a and b count as whole, so any mix of their fields counts as
    // torn.
    auto whole = [&](long long cap, long long reserve, const std::string& enforcement) {
        return (cap == 10240 && reserve == 1024 && enforcement == "warn") || (cap == 20480 && reserve == 2048 && enforcement == "off");
    };

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> file_reads { 0 };
    std::thread service_reader([&] {
        while (!done) {
            MemoryPolicy p = store.get();
            if (!whole(p.total_vm_cap_mb, p.host_reserve_mb, p.enforcement))
                ++torn;
        }
    });
    std::thread file_reader([&] {
        while (!done) {
            auto text = read_file(file);
            // Parsing without exceptions turns an empty or cut-off file into a non-object, which
            // reads as cap 0 and so counts as torn.
            auto j = nlohmann::json::parse(text.value_or(""), nullptr, false);
            auto p = j.is_object() ? j.value("memory_policy", nlohmann::json::object()) : nlohmann::json::object();
            if (!p.is_object() || !whole(p.value("total_vm_cap_mb", 0LL), p.value("host_reserve_mb", 0LL), p.value("enforcement", "")))
                ++torn;
            ++file_reads;
        }
    });
    // 200 updates alternate b, a, b, …, ending with a at i = 199.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(store.update(i % 2 ? a : b));
    // The file reader has had its chances while the writes went on.
    while (file_reads < 50)
        std::this_thread::yield();
    done = true;
    service_reader.join();
    file_reader.join();
    EXPECT_EQ(torn, 0);
    // No concurrent read ever mistook a file in the middle of a write for a damaged one.
    EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json.bad"));
    // The last update wrote a, so the store ends on a whole policy.
    EXPECT_TRUE(whole(store.get().total_vm_cap_mb, store.get().host_reserve_mb, store.get().enforcement));
}

}
}
