/*
 * Checks install_program on a scratch copy of the program. It must replace the file in place,
 * follow a link to its target, keep mode 0755 and leave no other file in the folder. It must
 * refuse, leaving the old program and folder as they were, a program of the wrong version or
 * machine, one that cannot report its version, one under a package manager's prefix, or one in a
 * folder it cannot write. Every test starts from a shell script as the installed program.
 */
#include "fixtures.h"
#include "vellmoor/updater/program_install.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace vellmoor::updater;
using namespace vellmoor::updater::test_support;
namespace fs = std::filesystem;

namespace {

// A script, so it could never pass the installer's own checks; comparing against it shows the old
// program was left in place.
const std::string kOldProgram = "#!/bin/sh\necho Vellmoor 4.4.0\n";

SemanticVersion version(const char* text)
{
    return *SemanticVersion::parse(text);
}

std::vector<std::string> folder_listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ProgramInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test has its own ScratchFolder, so folder listings see only this test's files.
        m_program = m_folder / "vellmoor";
        write_file(m_program, kOldProgram);
        fs::permissions(m_program, fs::perms(0755));
    }

    ScratchFolder m_folder;
    fs::path m_program;
};

TEST_F(ProgramInstallTest, ReplacesTheProgramWithTheNewOne)
{
    auto installed = install_program(read_file(FIXTURE_PROGRAM), m_program, version("4.5.0"));
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(read_file(m_program), read_file(FIXTURE_PROGRAM));
    // Masks to the permission bits; the installed program must keep mode 0755.
    EXPECT_EQ(fs::status(m_program).permissions() & fs::perms::all, fs::perms(0755));
    // The folder holds only the program afterwards: no temporary file is left behind.
    EXPECT_EQ(folder_listing(m_folder.path()), std::vector<std::string> { "vellmoor" });
}

TEST_F(ProgramInstallTest, ReplacesTheProgramALinkPointsAt)
{
    fs::path link = m_folder / "vellmoor-link";
    fs::create_symlink(m_program, link);
    ASSERT_TRUE(install_program(read_file(FIXTURE_PROGRAM), link, version("4.5.0")));
    // The link itself survives as a link; only its target's content changes.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(m_program), read_file(FIXTURE_PROGRAM));
}

TEST_F(ProgramInstallTest, RefusesAProgramThatIsNotTheOfferedBuild)
{
    std::string other_machine = read_file(FIXTURE_PROGRAM);
    std::uint16_t machine = EM_RISCV;
    // Overwrites the ELF header's e_machine field with EM_RISCV, so the file keeps a well-formed
    // ELF header but names another machine.
    std::memcpy(other_machine.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);

    struct Case {
        const char* name;
        std::string program;
        const char* offered;
        std::string refusal;
    };
    // An empty refusal requires only that the install fails, whatever its text, as for a program
    // cut to its first 4096 bytes; /bin/false runs but prints no version.
    const Case cases[] = {
        { "another version", read_file(FIXTURE_PROGRAM), "4.6.0", "The update's program reports \"Vellmoor 4.5.0\", not \"Vellmoor 4.6.0\"" },
        { "a script", "#!/bin/sh\necho Vellmoor 4.5.0\n", "4.5.0", "The update's program is not an executable for this machine" },
        { "another machine", other_machine, "4.5.0", "The update's program is not an executable for this machine" },
        { "empty", "", "4.5.0", "The update's program is not an executable for this machine" },
        { "cut short", read_file(FIXTURE_PROGRAM).substr(0, 4096), "4.5.0", "" },
        { "no version answer", read_file("/bin/false"), "4.5.0", "The update's program failed to report its version" },
    };
    for (const auto& test : cases) {
        auto installed = install_program(test.program, m_program, version(test.offered));
        ASSERT_FALSE(installed) << test.name;
        if (!test.refusal.empty()) {
            EXPECT_EQ(installed.error().text, test.refusal) << test.name;
        }
        // After every refusal the old program and the folder must be exactly as before, so
        // leftovers from one case would also fail the next.
        EXPECT_EQ(read_file(m_program), kOldProgram) << test.name;
        EXPECT_EQ(folder_listing(m_folder.path()), std::vector<std::string> { "vellmoor" }) << test.name;
    }
}

TEST_F(ProgramInstallTest, RefusesAProgramThePackageManagerInstalled)
{
    // The package's layout under a prefix: the folder stays writable, as
    // /usr/bin is for root.
    fs::path prefix = m_folder / "usr";
    fs::path packaged = prefix / "bin" / "vellmoor";
    fs::create_directories(packaged.parent_path());
    write_file(packaged, kOldProgram);
    fs::permissions(packaged, fs::perms(0755));
    // kPackageMarker is a path under the prefix; its parent folders are made first, and the file's
    // presence alone, with empty content, marks the prefix as the package manager's.
    fs::create_directories((prefix / kPackageMarker).parent_path());
    write_file(prefix / kPackageMarker, "");
    fs::path link = m_folder / "vellmoor-link";
    fs::create_symlink(packaged, link);

    struct Case {
        const char* name;
        fs::path program;
        bool packaged;
    };
    const Case cases[] = {
        { "the packaged program", packaged, true },
        { "a link to the packaged program", link, true },
        { "a program beside the prefix", m_program, false },
    };
    for (const auto& test : cases) {
        // installed_by_package follows the link to the packaged program; m_program lies outside
        // the prefix, so it is not packaged and no install is tried for it.
        EXPECT_EQ(installed_by_package(test.program), test.packaged) << test.name;
        if (!test.packaged)
            continue;
        auto installed = install_program(read_file(FIXTURE_PROGRAM), test.program, version("4.5.0"));
        ASSERT_FALSE(installed) << test.name;
        EXPECT_EQ(installed.error().text, kManagedBySystemText) << test.name;
        EXPECT_EQ(read_file(packaged), kOldProgram) << test.name;
        EXPECT_EQ(folder_listing(packaged.parent_path()), std::vector<std::string> { "vellmoor" }) << test.name;
    }
}

TEST_F(ProgramInstallTest, RefusesAProgramInAFolderItCannotWrite)
{
    // The kernel's own folders refuse new files even to root.
    fs::path system_program;
    // Takes the first regular file found under /sys/kernel.
    for (const auto& entry : fs::directory_iterator("/sys/kernel"))
        if (entry.is_regular_file()) {
            system_program = entry.path();
            break;
        }
    ASSERT_FALSE(system_program.empty());
    auto installed = install_program(read_file(FIXTURE_PROGRAM), system_program, version("4.5.0"));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, kManagedBySystemText);

    // Root would get past the folder mode set below, so only a non-root run tries the read-only
    // folder.
    if (::geteuid() == 0)
        return; // root writes any folder it owns; the kernel's folder above stands in
    fs::permissions(m_folder.path(), fs::perms(0555));
    installed = install_program(read_file(FIXTURE_PROGRAM), m_program, version("4.5.0"));
    // Restores the mode before any assertion, because a failing ASSERT returns at once and the
    // ScratchFolder must still be able to delete its contents.
    fs::permissions(m_folder.path(), fs::perms(0755));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text, kManagedBySystemText);
    EXPECT_EQ(read_file(m_program), kOldProgram);
}

}
