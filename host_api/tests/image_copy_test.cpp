// Imports copy the image under a name that only ever holds a whole image.
#include "test_support.h"
#include "vm/image_copy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace vellmoor::host_api::testing {
namespace {

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

std::filesystem::path make_image(const TempDir& dir, std::size_t size)
{
    auto path = dir / "source.qcow2";
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 31 % 251);
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

std::vector<std::string> entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    if (std::filesystem::exists(dir))
        for (auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    return names;
}

TEST(ImageCopy, PutsTheWholeImageInPlace)
{
    TempDir dir;
    auto source = make_image(dir, 3 * 1024 * 1024 + 17);
    auto images = dir / "images";
    auto copied = copy_image_into(source, images, "restored.qcow2");
    ASSERT_TRUE(copied) << copied.error().message;
    EXPECT_EQ(*copied, images / "restored.qcow2");
    EXPECT_EQ(read_file(*copied), read_file(source));
    EXPECT_EQ(entries(images), std::vector<std::string> { "restored.qcow2" });
}

TEST(ImageCopy, RefusesATakenNameBeforeReadingAnything)
{
    TempDir dir;
    auto source = make_image(dir, 1024);
    auto images = dir / "images";
    std::filesystem::create_directories(images);
    std::ofstream(images / "restored.qcow2") << "keep me";
    bool read = false;
    auto copied = copy_image_into(source, images, "restored.qcow2", [&](std::uintmax_t) { return read = true; });
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().status, 409);
    EXPECT_FALSE(read);
    EXPECT_EQ(read_file(images / "restored.qcow2"), "keep me");
}

TEST(ImageCopy, NeverReplacesAFileThatTookTheNameDuringTheCopy)
{
    TempDir dir;
    auto source = make_image(dir, 2 * 1024 * 1024 + 1);
    auto images = dir / "images";
    auto copied = copy_image_into(source, images, "restored.qcow2", [&](std::uintmax_t) {
        std::ofstream(images / "restored.qcow2") << "the other import";
        return true;
    });
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().status, 409);
    EXPECT_EQ(read_file(images / "restored.qcow2"), "the other import");
    EXPECT_EQ(entries(images), std::vector<std::string> { "restored.qcow2" });
}

TEST(ImageCopy, AStoppedCopyLeavesNothing)
{
    TempDir dir;
    auto source = make_image(dir, 4 * 1024 * 1024);
    auto images = dir / "images";
    std::uintmax_t seen = 0;
    auto copied = copy_image_into(source, images, "restored.qcow2", [&](std::uintmax_t n) {
        seen = n;
        return false;
    });
    ASSERT_FALSE(copied);
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(entries(images), std::vector<std::string> {});
}

TEST(ImageCopy, AProcessKilledMidCopyLeavesNothing)
{
    TempDir dir;
    auto source = make_image(dir, 4 * 1024 * 1024);
    auto images = dir / "images";
    std::filesystem::create_directories(images);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)copy_image_into(source, images, "restored.qcow2", [](std::uintmax_t) {
            ::raise(SIGKILL); // the host API dies with a chunk written
            return true;
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(entries(images), std::vector<std::string> {});
}

TEST(ImageCopy, RefusesWhatIsNotARegularFile)
{
    TempDir dir;
    auto images = dir / "images";
    for (auto source : { dir / "missing.qcow2", dir.path() }) {
        auto copied = copy_image_into(source, images, "x.qcow2");
        ASSERT_FALSE(copied) << source;
        EXPECT_EQ(copied.error().status, 400) << source;
    }
    EXPECT_EQ(entries(images), std::vector<std::string> {});
}

}
}
