#include "vm/vm_provisioning.h"

#include "core/log_line.h"
#include "core/text_rules.h"
#include "host/process.h"
#include "vm/cloud_init_seed.h"
#include "vm/disk_users.h"
#include "vm/domain_xml.h"
#include "vm/hypervisor_errors.h"
#include "vm/image_copy.h"
#include "vm/password_hash.h"
#include "vm/vm_inventory.h"
#include "vm/vm_record.h"
#include "vm/vm_state.h"
#include "vm/vm_validation.h"

#include <sys/stat.h>

namespace vellmoor::host_api {

using nlohmann::json;

VmProvisioning::VmProvisioning(Hypervisor& hv, VmInventory& inventory, VmConfig config)
    : m_hv(hv)
    , m_inventory(inventory)
    , m_config(std::move(config))
{
}

void VmProvisioning::changed()
{
    if (m_config.on_changed)
        m_config.on_changed();
}

namespace {

ApiResult<void> check_size(long long ram_mb, int vcpus, long long min_ram)
{
    if (ram_mb < min_ram || ram_mb > 1024 * 1024)
        return api_error(400, "ram_mb must be between " + std::to_string(min_ram) + " and 1048576");
    if (vcpus < 1 || vcpus > 128)
        return api_error(400, "vcpus must be between 1 and 128");
    return {};
}

bool name_taken(Hypervisor& hv, const Inventory* inv, std::string_view name)
{
    if (inv && inv->find_extra(name))
        return true;
    auto exists = hv.exists(name);
    return !exists || *exists;
}

}

ApiResult<json> VmProvisioning::templates()
{
    auto inv = m_inventory.current();
    if (!inv)
        return std::unexpected(inv.error());
    json out = json::array();
    for (auto& e : (*inv)->domains) {
        if (!is_template(e.facts, e.meta))
            continue;
        std::string label = e.facts.title;
        if (auto marker = label.find("[template]"); marker != std::string::npos)
            label.erase(0, marker + 10);
        label.erase(0, label.find_first_not_of(" \t"));
        json t {
            { "id", e.facts.name },
            { "label", label.empty() ? e.facts.name : label },
            { "summary", e.facts.description },
            { "source_vm", e.facts.name },
        };
        if (e.meta.template_info) {
            if (!e.meta.template_info->id.empty())
                t["id"] = e.meta.template_info->id;
            if (!e.meta.template_info->label.empty())
                t["label"] = e.meta.template_info->label;
            if (!e.meta.template_info->summary.empty())
                t["summary"] = e.meta.template_info->summary;
        }
        out.push_back(std::move(t));
    }
    return out;
}

ApiResult<json> VmProvisioning::clone(const CloneRequest& req)
{
    if (!is_valid_vm_name(req.name))
        return api_error(400, "name must be 2 to 64 of letters, digits, '.', '_' and '-'");
    if (!is_valid_login_user(req.username))
        return api_error(400, "username must start with a lower-case letter and hold 2 to 32 of a-z, 0-9, '_' and '-'");
    if (auto problem = text_problem(req.source, LineBreaks::Refused))
        return api_error(400, "source " + *problem);
    // The hash is made from a C string: a NUL would cut the password short.
    if (auto problem = text_problem(req.password, LineBreaks::Refused))
        return api_error(400, "password " + *problem);
    if (req.password.size() < 8 || req.password.size() > 1024)
        return api_error(400, "password must be 8 to 1024 characters");
    if (auto problem = text_field_problem("role", req.role, TextShape::MultiLine, 4000); !problem.empty())
        return api_error(400, problem);
    if (auto size = check_size(req.ram_mb, req.vcpus, 512); !size)
        return std::unexpected(size.error());
    auto hash = hash_password(req.password);
    if (!hash)
        return api_error(400, hash.error());

    auto inv = m_inventory.current();
    auto write = m_inventory.lock_writes();
    if (name_taken(m_hv, inv ? inv->get() : nullptr, req.name))
        return api_error(409, "a VM named " + req.name + " already exists");
    auto source = m_inventory.read_entry(req.source);
    if (!source) {
        if (source.error().status == 404)
            return api_error(404, "no template named " + req.source);
        return std::unexpected(source.error());
    }
    if (!is_template(source->facts, source->meta))
        return api_error(400, req.source + " is not a template");
    auto def = m_hv.definition(req.source, true);
    if (!def)
        return std::unexpected(to_api_error(def.error(), req.source));
    // The clone lives beside its template: on the same connection (a
    // template may live in the user's session), with its disks in that
    // connection's images directory.
    const std::string& connection = source->facts.connection;
    const std::filesystem::path& images_dir = m_config.images_dir_of(connection);
    auto host_type = m_hv.domain_type(connection);
    if (!host_type)
        return std::unexpected(to_api_error(host_type.error(), req.source));

    ProductMetadata meta;
    meta.category = source->meta.category;
    meta.cloud_init = CloudInitSettings { req.name, req.username, *hash };

    std::vector<std::filesystem::path> created;
    std::optional<ApiError> disk_error;
    CloneSpec spec;
    spec.name = req.name;
    spec.ram_mb = req.ram_mb;
    spec.vcpus = req.vcpus;
    spec.description = req.role;
    spec.product_metadata = product_metadata_xml(meta);
    spec.host_domain_type = *host_type;
    spec.disk_path = [&](const DiskSource& disk) -> std::string {
        std::string target = disk.target.empty() ? "disk" + std::to_string(created.size()) : disk.target;
        auto path = images_dir / (req.name + "-" + target + ".qcow2");
        if (m_config.demo)
            return path.string();
        if (disk_error)
            return {};
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            disk_error = ApiError { 409, "disk " + path.string() + " already exists" };
            return {};
        }
        // A thin copy: the clone's writes go to its own overlay, the
        // template's disk stays untouched underneath.
        std::string format = disk.format.empty() ? "qcow2" : disk.format;
        auto made = run_process({ "qemu-img", "create", "-q", "-f", "qcow2", "-F", format, "-b", disk.path, path.string() });
        if (made.exit_code != 0) {
            disk_error = ApiError { 500, "could not create the clone's disk: " + made.output };
            return {};
        }
        created.push_back(path);
        return path.string();
    };
    auto cleanup = [&] {
        for (auto& p : created) {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    };
    // The guest gets its user and hostname from this on first boot; the
    // demo's guests boot nothing.
    if (!m_config.demo) {
        auto seed = cloud_init_seed_path(images_dir, req.name);
        std::error_code ec;
        if (std::filesystem::exists(seed, ec)) {
            cleanup();
            return api_error(409, "disk " + seed.string() + " already exists");
        }
        std::filesystem::create_directories(images_dir, ec);
        if (auto written = write_cloud_init_seed(seed, *meta.cloud_init, req.name + "-" + std::to_string(m_config.now())); !written) {
            cleanup();
            return api_error(500, written.error());
        }
        created.push_back(seed);
        spec.seed_iso = seed.string();
    }
    auto xml_text = clone_domain_xml(*def, spec);
    if (disk_error) {
        cleanup();
        return std::unexpected(*disk_error);
    }
    if (!xml_text) {
        cleanup();
        return api_error(500, xml_text.error());
    }
    if (auto defined = m_hv.define(*xml_text, connection); !defined) {
        cleanup();
        return std::unexpected(to_api_error(defined.error(), req.name));
    }
    log_line("cloned ", req.source, " as ", req.name);
    changed();
    (void)m_inventory.refresh_one(req.name, write);
    return json { { "name", req.name } };
}

ApiResult<json> VmProvisioning::import_image(const ImportRequest& req)
{
    if (!is_valid_vm_name(req.name))
        return api_error(400, "name must be 2 to 64 of letters, digits, '.', '_' and '-'");
    if (auto problem = image_path_problem(req.image_path); !problem.empty())
        return api_error(400, problem);
    if (auto size = check_size(req.ram_mb, req.vcpus, 256); !size)
        return std::unexpected(size.error());
    auto os_url = libosinfo_url_for(req.osinfo);
    if (!os_url)
        return api_error(400, "unknown osinfo \"" + req.osinfo + "\"; use for example ubuntu24.04, fedora42, debian12 or generic");
    if (auto problem = notes_problem(req.title, req.description); !problem.empty())
        return api_error(400, problem);

    struct stat st {};
    if (::stat(req.image_path.c_str(), &st) != 0)
        return api_error(400, "image_path " + req.image_path + " does not exist");
    if (!S_ISREG(st.st_mode))
        return api_error(400, "image_path " + req.image_path + " is not a regular file");
    {
        auto inv = m_inventory.current();
        if (name_taken(m_hv, inv ? inv->get() : nullptr, req.name))
            return api_error(409, "a VM named " + req.name + " already exists");
    }

    std::string extension = req.image_path.substr(req.image_path.rfind('.'));
    std::string disk_path = req.image_path;
    std::filesystem::path copied;
    if (!m_config.demo) {
        // The copy runs without holding the write lock: large images take
        // minutes. The name only ever holds a whole image, so an import cut
        // short leaves no disk behind, and no VM, which is defined after.
        auto dest = copy_image_into(req.image_path, m_config.images_dir, req.name + extension);
        if (!dest)
            return std::unexpected(dest.error());
        copied = *dest;
        disk_path = dest->string();
    }

    auto domain_type = m_hv.domain_type();
    if (!domain_type) {
        std::error_code ec;
        if (!copied.empty())
            std::filesystem::remove(copied, ec);
        return std::unexpected(to_api_error(domain_type.error()));
    }
    ImportSpec spec;
    spec.domain_type = *domain_type;
    spec.name = req.name;
    spec.title = req.title;
    spec.description = req.description;
    spec.ram_mb = req.ram_mb;
    spec.vcpus = req.vcpus;
    spec.os_url = *os_url;
    spec.disk_path = disk_path;
    spec.disk_format = extension == ".qcow2" ? "qcow2" : "raw";

    auto write = m_inventory.lock_writes();
    auto remove_copy = [&] {
        std::error_code ec;
        if (!copied.empty())
            std::filesystem::remove(copied, ec);
    };
    auto exists = m_hv.exists(req.name);
    if (!exists || *exists) {
        remove_copy();
        return api_error(409, "a VM named " + req.name + " already exists");
    }
    if (auto defined = m_hv.define(import_domain_xml(spec)); !defined) {
        remove_copy();
        return std::unexpected(to_api_error(defined.error(), req.name));
    }
    log_line("imported ", req.image_path, " as ", req.name);
    changed();
    (void)m_inventory.refresh_one(req.name, write);
    return json { { "name", req.name } };
}

ApiResult<DiskRemovalFacts> VmProvisioning::disk_removal_facts(std::string_view name)
{
    auto def = m_hv.definition(name, true);
    if (!def)
        return std::unexpected(to_api_error(def.error(), name));
    auto connection = m_hv.connection_of(name);
    if (!connection)
        return std::unexpected(to_api_error(connection.error(), name));
    DiskRemovalFacts facts;
    // What every other domain uses, down its backing chains: a template's
    // disk under its clones' overlays stays.
    auto others = DiskUsers(m_hv).of_others(name);
    if (!others)
        return std::unexpected(others.error());
    facts.other_domains_disks = std::move(*others);
    std::error_code ec;
    facts.images_dir = std::filesystem::weakly_canonical(m_config.images_dir_of(*connection), ec);
    if (ec)
        facts.images_dir.clear();
    auto add = [&](const std::string& path) {
        std::error_code resolve_error;
        auto resolved = std::filesystem::weakly_canonical(path, resolve_error);
        facts.disks.push_back({ path, resolve_error ? std::nullopt : std::optional(resolved) });
    };
    for (auto& disk : disk_file_sources(*def))
        add(disk.path);
    // Our own cloud-init seed goes with the VM; other CD-ROMs (installers)
    // are the operator's.
    auto seed = cloud_init_seed_path(m_config.images_dir_of(*connection), name).string();
    for (auto& cdrom : cdrom_file_sources(*def))
        if (cdrom == seed)
            add(cdrom);
    return facts;
}

ApiResult<void> VmProvisioning::remove(std::string_view name, std::string_view confirm)
{
    // Both are checked before libvirt sees the name, and then compared
    // byte for byte: a confirmation that matched only up to a NUL would
    // confirm another VM.
    if (auto problem = text_problem(name, LineBreaks::Refused))
        return api_error(400, "name " + *problem);
    if (auto problem = text_problem(confirm, LineBreaks::Refused))
        return api_error(400, "confirm " + *problem);
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    auto entry = m_inventory.read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    if (confirm != name)
        return api_error(400, "confirm must be the VM's name, \"" + std::string(name) + "\"");
    if (entry->facts.active)
        return api_error(409, std::string(name) + " is " + std::string(state_name(entry->facts.state)) + "; force-stop it first");

    // The demo's disks are names without files.
    std::vector<std::filesystem::path> doomed;
    if (!m_config.demo && !m_config.images_dir.empty()) {
        auto facts = disk_removal_facts(name);
        if (!facts)
            return std::unexpected(facts.error());
        doomed = removable_disks(*facts);
    }
    if (auto r = m_hv.undefine(name); !r)
        return std::unexpected(to_api_error(r.error(), name));
    for (auto& path : doomed) {
        std::error_code ec;
        if (!std::filesystem::remove(path, ec) && ec)
            log_line(name, ": could not remove disk ", path.string(), ": ", ec.message());
    }
    if (m_config.on_deleted)
        m_config.on_deleted(std::string(name));
    changed();
    (void)m_inventory.refresh_one(name, write);
    return {};
}

}
