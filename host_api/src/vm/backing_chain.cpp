#include "vm/backing_chain.h"

#include "host/process.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace vellmoor::host_api {

std::vector<std::string> parse_backing_chain(std::string_view qemu_img_json)
{
    std::vector<std::string> files;
    auto chain = nlohmann::json::parse(qemu_img_json, nullptr, false);
    if (!chain.is_array())
        return files;
    for (auto& image : chain) {
        if (!image.is_object())
            return {};
        auto name = image.find("filename");
        if (name == image.end() || !name->is_string())
            return {};
        files.push_back(name->get<std::string>());
    }
    return files;
}

std::vector<std::string> read_backing_chain(const std::string& image, std::string_view format)
{
    // The demo's disks are names without files: nothing to ask qemu-img.
    struct stat st {};
    if (::stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return { image };
    std::vector<std::string> argv { "qemu-img", "info", "-U", "--backing-chain", "--output=json" };
    if (format == "raw" || format == "qcow2") {
        argv.push_back("-f");
        argv.emplace_back(format);
    }
    argv.push_back(image);
    auto run = run_process(argv, std::chrono::seconds(10));
    if (run.exit_code != 0)
        return { image };
    auto files = parse_backing_chain(run.output);
    if (files.empty())
        return { image };
    return files;
}

}
