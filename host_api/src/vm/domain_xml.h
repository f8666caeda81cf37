#pragma once

#include "vm/vm_state.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

inline constexpr std::string_view kLibosinfoUri = "http://libosinfo.org/xmlns/libvirt/domain/1.0";

struct OsInfo {
    std::string os_id;
    std::string os_version;
};

// The os id in libosinfo's metadata element ("<libosinfo><os id=.../>").
std::optional<std::string> libosinfo_os_url(std::string_view libosinfo_metadata);
// "http://ubuntu.com/ubuntu/24.04" gives ubuntu / 24.04; the generic Linux
// entries give "linux" without a version.
OsInfo os_from_libosinfo_url(std::string_view url);
// The short names the import form offers ("ubuntu24.04", "generic", ...).
std::optional<std::string> libosinfo_url_for(std::string_view short_id);

struct DiskSource {
    std::string target; // "vda"
    std::string path;
    std::string format; // the driver type, "qcow2" or "raw"; may be empty
};
std::vector<DiskSource> disk_file_sources(std::string_view domain_xml);
// The files of its CD-ROM drives (an installer, a cloud-init seed).
std::vector<std::string> cdrom_file_sources(std::string_view domain_xml);

// The domain type a definition gets on this host: the one it asks for
// when the host can run it, else what the host offers (`host_type`,
// Hypervisor::domain_type). A "kvm" definition on a host without KVM runs
// as "qemu"; a "qemu" one stays, software emulation runs everywhere.
std::string runnable_domain_type(std::string_view wanted, std::string_view host_type);

struct CloneSpec {
    std::string name;
    long long ram_mb = 0;
    int vcpus = 0;
    std::string description;
    std::string product_metadata; // our element, without namespace
    // Where the clone's copy of each file disk lives; empty keeps the path.
    std::function<std::string(const DiskSource&)> disk_path;
    // The domain type the host offers (runnable_domain_type); empty keeps
    // the template's.
    std::string host_domain_type;
    // The cloud-init seed to attach as a CD-ROM; none when empty.
    std::string seed_iso;
};

// The source's definition with a new name, no uuid (libvirt makes one), no
// MAC addresses, the new size and our metadata replaced.
std::expected<std::string, std::string> clone_domain_xml(std::string_view source_xml, const CloneSpec&);

struct ImportSpec {
    std::string domain_type = "kvm";
    std::string name;
    std::string title;
    std::string description;
    long long ram_mb = 0;
    int vcpus = 0;
    std::string os_url;
    std::string disk_path;
    std::string disk_format; // "qcow2" or "raw"
    std::string product_metadata;
};

std::string import_domain_xml(const ImportSpec&);

struct SnapshotFacts {
    std::string description;
    long long created = 0;
    VmState state = VmState::NoState;
    long long max_mem_mb = 0; // of the domain it holds; 0 when absent
};
SnapshotFacts parse_snapshot_xml(std::string_view snapshot_xml);

}
