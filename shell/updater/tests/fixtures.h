#pragma once

#include "vellmoor/updater/minisign_signature.h"

#include <filesystem>
#include <string>

namespace vellmoor::updater::test_support {

// Runs a shell command line; false when it fails.
bool run_command(const std::string& command);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A folder of its own for one test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A key pair made with the minisign tool, without a password.
struct KeyPair {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
    std::string public_base64; // the build setting's form

    static KeyPair make(const std::filesystem::path& folder, const std::string& name);
    // Signs `file` with the minisign tool and returns the signature file's
    // text.
    std::string sign(const std::filesystem::path& file, MinisignSignature::Form form, const std::string& trusted_comment = "") const;
};

// A throw-away certificate authority and a certificate it issued for
// "localhost" and 127.0.0.1, made with the openssl tool.
struct TestAuthority {
    std::filesystem::path ca_file;
    std::filesystem::path server_certificate;
    std::filesystem::path server_key;

    static TestAuthority make(const std::filesystem::path& folder, const std::string& name);
};

// A .tar.gz holding `program` under the name "vellmoor".
std::string make_package(const std::filesystem::path& folder, const std::filesystem::path& program);

}
