#include "vm/cloud_init_seed.h"

#include "app/file_util.h"
#include "host/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vellmoor::host_api {

namespace {

// The values are checked before they get here (names and users are plain
// words, the hash is crypt's alphabet); quoting keeps YAML from reading
// anything into them all the same.
std::string yaml_quoted(std::string_view value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

}

std::string cloud_init_user_data(const CloudInitSettings& s)
{
    return "#cloud-config\n"
           "hostname: "
        + yaml_quoted(s.hostname)
        + "\n"
          "users:\n"
          "  - name: "
        + yaml_quoted(s.user)
        + "\n"
          "    lock_passwd: false\n"
          "    passwd: "
        + yaml_quoted(s.password_hash)
        + "\n"
          "    sudo: \"ALL=(ALL) NOPASSWD:ALL\"\n"
          "    shell: /bin/bash\n"
          "ssh_pwauth: true\n";
}

std::string cloud_init_meta_data(const CloudInitSettings& s, std::string_view instance_id)
{
    return "instance-id: " + yaml_quoted(instance_id) + "\nlocal-hostname: " + yaml_quoted(s.hostname) + "\n";
}

std::filesystem::path cloud_init_seed_path(const std::filesystem::path& images_dir, std::string_view vm)
{
    return images_dir / (std::string(vm) + "-cidata.iso");
}

std::expected<void, std::string> write_cloud_init_seed(const std::filesystem::path& iso, const CloudInitSettings& settings, std::string_view instance_id)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vellmoor-cidata-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(std::string("cannot make a folder for the cloud-init seed"));
    std::filesystem::path staging = pattern;
    struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup { staging };

    if (auto w = write_file_atomically(staging / "user-data", cloud_init_user_data(settings)); !w)
        return std::unexpected(std::string("cannot stage the cloud-init user-data"));
    if (auto w = write_file_atomically(staging / "meta-data", cloud_init_meta_data(settings, instance_id)); !w)
        return std::unexpected(std::string("cannot stage the cloud-init meta-data"));

    // Made first, empty and private, so that the image is never readable
    // by others, not even between its writing and a chmod.
    int fd = ::open(iso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected("cannot create " + iso.string() + ": " + std::strerror(errno));
    ::close(fd);
    auto made = run_process({ "genisoimage", "-quiet", "-output", iso.string(), "-volid", "cidata", "-joliet", "-rock", "-input-charset", "utf-8",
                                (staging / "user-data").string(), (staging / "meta-data").string() },
        std::chrono::seconds(30));
    if (made.exit_code != 0) {
        std::error_code ec;
        std::filesystem::remove(iso, ec);
        return std::unexpected("could not make the cloud-init seed with genisoimage: " + made.output);
    }
    return {};
}

}
