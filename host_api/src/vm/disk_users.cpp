#include "vm/disk_users.h"

#include "vm/backing_chain.h"
#include "vm/domain_xml.h"
#include "vm/hypervisor.h"
#include "vm/hypervisor_errors.h"

#include <map>
#include <set>

namespace vellmoor::host_api {

namespace {

std::optional<std::filesystem::path> resolved(const std::string& path)
{
    std::error_code ec;
    auto r = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return std::nullopt;
    return r;
}

std::string joined(const std::set<std::string>& names)
{
    std::string out;
    for (auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

}

std::optional<std::string> disk_in_use_refusal(std::string_view starting, const std::vector<std::filesystem::path>& files, const std::vector<OpenDisk>& open)
{
    for (auto& file : files) {
        std::set<std::string> clones;
        std::set<std::string> sharers;
        for (auto& o : open) {
            if (o.file != file || o.domain == starting)
                continue;
            (o.use == DiskUse::BackingFile ? clones : sharers).insert(o.domain);
        }
        if (!clones.empty())
            return "cannot start " + std::string(starting) + ": its disk " + file.string() + " is in use by its running clones (" + joined(clones)
                + "), which are built on it; stop them first";
        if (!sharers.empty())
            return "cannot start " + std::string(starting) + ": its disk " + file.string() + " is in use by " + joined(sharers) + ", which is running";
    }
    return std::nullopt;
}

DiskUsers::DiskUsers(Hypervisor& hv)
    : m_hv(hv)
{
}

ApiResult<std::vector<DiskOfOtherDomain>> DiskUsers::of_others(std::string_view except)
{
    auto all = m_hv.list_domains();
    if (!all)
        return std::unexpected(to_api_error(all.error()));
    std::vector<DiskOfOtherDomain> out;
    for (auto& other : *all) {
        if (other.name == except)
            continue;
        auto definition = m_hv.definition(other.name, true);
        if (!definition)
            continue;
        for (auto& disk : disk_file_sources(*definition)) {
            auto chain = read_backing_chain(disk.path, disk.format);
            for (std::size_t i = 0; i < chain.size(); ++i)
                out.push_back({ other.name, chain[i], i == 0 ? DiskUse::Direct : DiskUse::BackingFile, resolved(chain[i]) });
        }
    }
    return out;
}

ApiResult<void> DiskUsers::check_start(std::string_view name)
{
    auto definition = m_hv.definition(name, true);
    if (!definition)
        return std::unexpected(to_api_error(definition.error(), name));
    std::vector<std::filesystem::path> files;
    for (auto& disk : disk_file_sources(*definition))
        if (auto r = resolved(disk.path))
            files.push_back(*r);
    if (files.empty())
        return {};
    auto all = m_hv.list_domains();
    if (!all)
        return std::unexpected(to_api_error(all.error()));
    std::vector<OpenDisk> open;
    for (auto& other : *all) {
        if (!other.active || other.name == name)
            continue;
        // The running definition: what the guest has open now.
        auto running = m_hv.definition(other.name, false);
        if (!running)
            continue;
        for (auto& disk : disk_file_sources(*running)) {
            auto chain = read_backing_chain(disk.path, disk.format);
            for (std::size_t i = 0; i < chain.size(); ++i)
                if (auto r = resolved(chain[i]))
                    open.push_back({ other.name, *r, i == 0 ? DiskUse::Direct : DiskUse::BackingFile });
        }
    }
    if (auto refusal = disk_in_use_refusal(name, files, open))
        return api_error(409, *refusal);
    return {};
}

}
