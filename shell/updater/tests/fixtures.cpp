/*
 * Test helpers that run minisign, openssl and tar to make key pairs, signatures, a throwaway
 * certificate authority and packages, plus file and scratch-folder utilities. Each maker writes
 * into a given folder and throws std::runtime_error when its command fails, so a missing tool
 * stops a test with a readable reason.
 */
#include "fixtures.h"

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellmoor::updater::test_support {

namespace fs = std::filesystem;

bool run_command(const std::string& command)
{
    // Only the exit status counts: input is closed and all output discarded.
    return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0;
}

std::string read_file(const fs::path& path)
{
    // A missing file reads as an empty string rather than a failure.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& bytes)
{
    // Truncates any existing file; write errors are not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

ScratchFolder::ScratchFolder()
{
    // The process id and a counter keep names apart, e.g. vellmoor-updater-1234-0 then
    // vellmoor-updater-1234-1, within and across test processes.
    static std::atomic<int> counter { 0 };
    m_path = fs::temp_directory_path() / ("vellmoor-updater-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A leftover folder of the same name is cleared before being created again.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    fs::remove_all(m_path, ignored);
}

KeyPair KeyPair::make(const fs::path& folder, const std::string& name)
{
    KeyPair pair { folder / (name + ".pub"), folder / (name + ".key"), {} };
    // -W makes a key without a password and -f overwrites existing files, so no prompt blocks the
    // command.
    if (!run_command("minisign -G -W -f -p '" + pair.public_file.string() + "' -s '" + pair.secret_file.string() + "'"))
        throw std::runtime_error("minisign could not make a key pair (is the minisign package installed?)");
    std::string file = read_file(pair.public_file);
    // The whole public key file, comment line included, is encoded with standard Base64.
    std::string base64(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(), sodium_base64_VARIANT_ORIGINAL);
    base64.resize(base64.size() - 1); // the terminating zero
    pair.public_base64 = base64;
    return pair;
}

std::string KeyPair::sign(const fs::path& file, MinisignSignature::Form form, const std::string& trusted_comment) const
{
    fs::path signature = file.string() + ".minisig";
    std::string command = "minisign -S -s '" + secret_file.string() + "' -m '" + file.string() + "' -x '" + signature.string() + "'";
    // -l asks for the legacy signature form; without it the prehashed form is made.
    if (form == MinisignSignature::Form::Legacy)
        command += " -l";
    if (!trusted_comment.empty())
        command += " -t '" + trusted_comment + "'";
    if (!run_command(command))
        throw std::runtime_error("minisign could not sign " + file.string());
    return read_file(signature);
}

TestAuthority TestAuthority::make(const fs::path& folder, const std::string& name)
{
    // The fields are the CA certificate, the server certificate and the server key, in that order.
    TestAuthority authority { folder / (name + "-ca.pem"), folder / (name + "-server.pem"), folder / (name + "-server.key") };
    fs::path ca_key = folder / (name + "-ca.key");
    fs::path request = folder / (name + "-server.csr");
    fs::path extensions = folder / (name + "-server.ext");
    write_file(extensions, "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Three commands chained with &&: a self-signed CA, then a server key and request, then the
    // request signed by the CA; the first failure skips the rest.
    bool made = run_command("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=Vellmoor test CA " + name + "' -keyout '"
                    + ca_key.string() + "' -out '" + authority.ca_file.string() + "'")
        && run_command("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=localhost' -keyout '" + authority.server_key.string() + "' -out '"
            + request.string() + "'")
        && run_command("openssl x509 -req -in '" + request.string() + "' -CA '" + authority.ca_file.string() + "' -CAkey '" + ca_key.string()
            + "' -CAcreateserial -days 2 -extfile '" + extensions.string() + "' -out '" + authority.server_certificate.string() + "'");
    if (!made)
        throw std::runtime_error("openssl could not make the test certificate authority");
    return authority;
}

std::string make_package(const fs::path& folder, const fs::path& program)
{
    fs::path staging = folder / "staging";
    // Staging is cleared first so the archive holds only the one program, named vellmoor whatever
    // the source file is called.
    fs::remove_all(staging);
    fs::create_directories(staging);
    fs::copy_file(program, staging / "vellmoor");
    fs::path package = folder / "package.tar.gz";
    if (!run_command("tar -C '" + staging.string() + "' -czf '" + package.string() + "' vellmoor"))
        throw std::runtime_error("tar could not make the package");
    // Each call overwrites package.tar.gz in the folder.
    return read_file(package);
}

}
