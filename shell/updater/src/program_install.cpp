/*
 * Replaces the running program file with a new build without leaving a partial program behind.
 * install_program, serialised by g_install_mutex, refuses programs a package owns or that sit in
 * an unwritable folder. It checks that the new bytes are a 64-bit little-endian ELF for this
 * machine, writes them to a hidden temporary file beside the program, runs that file with
 * --version and compares the answer with the offered version. It then renames the file over the
 * program and syncs the folder. Fd and TemporaryFile close and remove whatever an early return
 * leaves behind.
 */
#include "vellmoor/updater/program_install.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

extern char** environ;

namespace vellmoor::updater {

namespace {

namespace fs = std::filesystem;

#if defined(__x86_64__)
// The e_machine value the new program must carry, chosen by the architecture this code is built
// for.
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#endif

// The new program must answer "--version" within this.
constexpr std::chrono::seconds kVersionLimit { 10 };

// Two installs never interleave (the console's button can be pressed twice).
std::mutex g_install_mutex;

// Owns a file descriptor and closes it on destruction; release hands it over without closing it.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

std::string errno_text(int error)
{
    return std::strerror(error);
}

// The errors that install_program reports as kManagedBySystemText rather than as a system error.
bool is_permission_error(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Removes the temporary file unless it has become the program.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path)
        : m_path(std::move(path))
    {
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    const fs::path& path() const { return m_path; }
    // Called once the rename has made the file the program, so the destructor leaves it in place.
    void keep() { m_path.clear(); }

private:
    fs::path m_path;
};

webshell::Status write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than asked, so the rest goes in later rounds; a return of 0
        // is treated as a full disk.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return webshell::fail("Could not write the update beside the program: " + errno_text(written < 0 ? errno : ENOSPC));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

webshell::Status check_elf(std::string_view program)
{
    Elf64_Ehdr header;
    if (program.size() < sizeof header)
        return webshell::fail("The update's program is not an executable for this machine");
    std::memcpy(&header, program.data(), sizeof header);
    // Only the ELF header is examined: 64-bit class, little-endian, executable or shared-object
    // type (position-independent programs have the latter), and this machine.
    bool elf = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64
        && header.e_ident[EI_DATA] == ELFDATA2LSB && (header.e_type == ET_EXEC || header.e_type == ET_DYN) && header.e_machine == kMachine;
    if (!elf)
        return webshell::fail("The update's program is not an executable for this machine");
    return {};
}

// Runs `program --version` and returns what it printed on standard output.
webshell::Result<std::string> version_output(const fs::path& program)
{
    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 to descriptor 1 gives the child a
    // copy without that flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return webshell::fail("Could not run the update's program: " + errno_text(errno));
    Fd read_end(pipe_fds[0]);
    Fd write_end(pipe_fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
    // Standard input and error are tied to /dev/null, so the child reads end of file and prints no
    // errors to this process's terminal.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string path = program.string();
    char* argv[] = { path.data(), const_cast<char*>("--version"), nullptr };
    pid_t child = -1;
    int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or read never sees end of file and every
    // check runs into the time limit.
    write_end.reset();
    if (spawned != 0)
        return webshell::fail("Could not run the update's program: " + errno_text(spawned));

    std::string output;
    auto deadline = std::chrono::steady_clock::now() + kVersionLimit;
    bool timed_out = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd readable { read_end.get(), POLLIN, 0 };
        // Each poll waits only for what is left of the ten seconds, so a child that prints in
        // pieces still meets a single deadline.
        int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timed_out = ready == 0;
            break;
        }
        // Reading goes on after output reaches 4096 bytes, and only the appending stops, so a
        // child that writes more never blocks on a full pipe.
        char buffer[256];
        ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // A version line is short; a program that prints more is not ours.
        if (output.size() < 4096)
            output.append(buffer, static_cast<std::size_t>(got));
    }
    // A child still running at the deadline is killed, so the waitpid below cannot hang.
    if (timed_out)
        ::kill(child, SIGKILL);
    int status = 0;
    // The child is always reaped, even after a kill, so no zombie is left.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (timed_out)
        return webshell::fail("The update's program did not answer --version");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return webshell::fail("The update's program failed to report its version");
    return output;
}

webshell::Status fsync_folder(const fs::path& folder)
{
    // Syncing the directory makes the rename itself durable.
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return webshell::fail("Could not make the update durable: " + errno_text(errno));
    return {};
}

}

bool installed_by_package(const fs::path& program_path)
{
    std::error_code error;
    fs::path program = fs::canonical(program_path, error);
    if (error)
        return false;
    // The marker is looked for in the program's grandparent folder: for /usr/bin/vellmoor that is
    // /usr.
    return fs::exists(program.parent_path().parent_path() / kPackageMarker, error);
}

webshell::Status install_program(std::string_view new_program, const fs::path& program_path, const SemanticVersion& offered)
{
    // Held for the whole install, so a second request waits and then repeats every check against
    // the program the first one put in place.
    std::lock_guard lock(g_install_mutex);

    // A program reached through a link is replaced where it really lives.
    std::error_code error;
    fs::path program = fs::canonical(program_path, error);
    if (error)
        return webshell::fail("Could not find the running program: " + error.message());
    fs::path folder = program.parent_path();

    struct stat current {};
    // The current mode is reused for the new file below.
    if (::stat(program.c_str(), &current) != 0)
        return webshell::fail("Could not find the running program: " + errno_text(errno));
    if (installed_by_package(program))
        return webshell::fail(std::string(kManagedBySystemText));
    // Only permission errors count as refusal here; any other failure of access lets the install
    // go on.
    if (::access(folder.c_str(), W_OK) != 0 && is_permission_error(errno))
        return webshell::fail(std::string(kManagedBySystemText));

    if (auto elf = check_elf(new_program); !elf)
        return elf;

    // The temporary name is hidden and never the program's, so a crash
    // while writing leaves a stray file beside the program, never a torn
    // program.
    std::string pattern = (folder / ".vellmoor-update-XXXXXX").string();
    // mkostemp replaces XXXXXX in pattern with the name it created, so pattern then names the file
    // that TemporaryFile removes.
    Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        if (is_permission_error(errno))
            return webshell::fail(std::string(kManagedBySystemText));
        return webshell::fail("Could not write the update beside the program: " + errno_text(errno));
    }
    TemporaryFile temporary(pattern);

    if (auto written = write_all(fd.get(), new_program); !written)
        return written;
    // The mask keeps the old program's read and execute bits and the owner's write bit, and drops
    // set-id, sticky and group or other write bits: 0755 stays 0755, and 04775 becomes 0755.
    if (::fchmod(fd.get(), current.st_mode & 0755) != 0)
        return webshell::fail("Could not write the update beside the program: " + errno_text(errno));
    // The data reaches the disk before the name does, so a power cut after
    // the rename cannot leave a program of zeros.
    if (::fsync(fd.get()) != 0)
        return webshell::fail("Could not write the update beside the program: " + errno_text(errno));
    // Closed before it runs: an open writer makes exec fail with "text file
    // busy".
    if (::close(fd.release()) != 0)
        return webshell::fail("Could not write the update beside the program: " + errno_text(errno));

    auto printed = version_output(temporary.path());
    if (!printed)
        return std::unexpected(printed.error());
    // For an offered version text of 1.4.0, the program must print exactly "Vellmoor 1.4.0" once
    // trailing line endings are removed.
    std::string expected = "Vellmoor " + offered.text();
    std::string_view line = *printed;
    while (line.ends_with('\n') || line.ends_with('\r'))
        line.remove_suffix(1);
    if (line != expected)
        return webshell::fail("The update's program reports \"" + std::string(line.substr(0, 80)) + "\", not \"" + expected + "\"");

    // The temporary file sits in the program's own folder, so rename replaces the program in one
    // step on the same file system; the running process keeps executing the old file.
    if (::rename(temporary.path().c_str(), program.c_str()) != 0) {
        if (is_permission_error(errno))
            return webshell::fail(std::string(kManagedBySystemText));
        return webshell::fail("Could not put the update in place: " + errno_text(errno));
    }
    temporary.keep();
    // The new program is in place whether or not the folder's entry is on
    // disk yet; failing here would report an installed update as failed.
    (void)fsync_folder(folder);
    return {};
}

}
