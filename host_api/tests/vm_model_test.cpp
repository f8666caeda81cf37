/*
 * Unit tests for the VM model layer, run without a hypervisor connection. They cover product
 * metadata XML written and parsed back, domain XML cloned for new VMs and generated for imports,
 * libvirt state and reason numbers mapped to VmState, VM records built as JSON, operator input
 * validated, and passwords hashed. Each test feeds fixed inputs and checks exact outputs, so the
 * strings and numbers here pin behaviour the rest of the host API relies on. Table-driven cases
 * stream their input into each failure message so a failing row names itself.
 */
#include "vm/domain_xml.h"
#include "vm/libvirt_state.h"
#include "vm/password_hash.h"
#include "vm/product_metadata.h"
#include "vm/vm_record.h"
#include "vm/vm_validation.h"
#include "vm/xml_doc.h"

#include <libvirt/libvirt.h>

#include <gtest/gtest.h>

using namespace vellmoor::host_api;

// Values holding <, &, double quotes and apostrophes check that writing escapes them and parsing
// restores them exactly; comparing the whole struct catches any field the writer or parser drops.
TEST(ProductMetadata, RoundTripsEveryFieldWithMarkupInValues)
{
    ProductMetadata m;
    m.is_template = true;
    m.template_info = TemplateInfo { "ubuntu", "Ubuntu <24.04> & \"LTS\"", "it's 'quoted'" };
    m.category = "application";
    m.ownership = Ownership { "main", "staging", "a & b", "<smoke/>" };
    m.cyber_api_locked = true;
    m.restart_on_crash = true;
    m.deploys = DeployInfo { "d-1", "org/repo" };
    m.cold_storage = true;
    // 186.5 is fractional, so a round trip that truncated the number to an integer would fail the
    // comparison.
    m.cold_storage_meta = ColdStorageMeta { "audit", "2025-02-03", 186.5, "virsh start x" };
    m.last_reboot_at = 1700000000;
    m.last_crash_restart_at = 1700000100;
    m.agent_version = "2.3.0";
    m.containers = { { "portal", "running", "podman", "ghcr.io/x:1" } };
    m.cloud_init = CloudInitSettings { "web1", "ops", "$6$salt$hash" };

    // The writer's output goes straight into the parser; when parsing fails, error() explains why
    // in the assertion message.
    auto parsed = parse_product_metadata(product_metadata_xml(m));
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, m);
}

TEST(ProductMetadata, ReadsThePrefixedFormAndEmptyText)
{
    // Elements under a namespace prefix must be read the same as the unprefixed form.
    auto prefixed = parse_product_metadata(
        "<vellmoor:vellmoor xmlns:vellmoor='https://fennaworks.com/xmlns/vellmoor/domain/1.0'>"
        "<vellmoor:category>infrastructure</vellmoor:category><vellmoor:restart-on-crash>true</vellmoor:restart-on-crash></vellmoor:vellmoor>");
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->category, "infrastructure");
    EXPECT_TRUE(prefixed->restart_on_crash);

    // Whitespace-only text counts as no metadata and yields default values rather than an error.
    auto empty = parse_product_metadata("  ");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, ProductMetadata {});
    // An unclosed element and a root element with another name are both rejected.
    EXPECT_FALSE(parse_product_metadata("<vellmoor><oops></vellmoor>").has_value());
    EXPECT_FALSE(parse_product_metadata("<other/>").has_value());
}

TEST(ProductMetadata, NeverExpandsEntities)
{
    // An entity defined inside the document must not reach a file.
    auto parsed = parse_product_metadata(
        "<!DOCTYPE vellmoor [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><vellmoor><category>&x;</category></vellmoor>");
    // Either outcome passes: the parser may refuse the DOCTYPE, but if it parses, the category
    // must not contain text from the system password file, where "root:" would appear.
    if (parsed) {
        EXPECT_EQ(parsed->category.find("root:"), std::string::npos);
    }
}

TEST(DomainXml, ReadsOperatingSystemsFromLibosinfoIds)
{
    struct Case {
        std::string url;
        std::string id;
        std::string version;
    };
    const Case cases[] = {
        { "http://ubuntu.com/ubuntu/24.04", "ubuntu", "24.04" },
        { "http://fedoraproject.org/fedora/42", "fedora", "42" },
        { "http://debian.org/debian/12", "debian", "12" },
        { "http://libosinfo.org/linux/2022", "linux", "" },
        { "http://centos.org/centos-stream/9", "centos-stream", "9" },
        { "not a url", "", "" },
    };
    for (const Case& c : cases) {
        // The id and version come from the URL's path; the generic linux/2022 entry keeps its id
        // but reports no version, and text that is not a URL gives empty fields.
        OsInfo os = os_from_libosinfo_url(c.url);
        EXPECT_EQ(os.os_id, c.id) << c.url;
        EXPECT_EQ(os.os_version, c.version) << c.url;
    }
    // The id attribute of the os element is read from a libosinfo fragment; empty input yields no
    // value.
    EXPECT_EQ(libosinfo_os_url("<libosinfo><os id='http://ubuntu.com/ubuntu/22.04'/></libosinfo>"), "http://ubuntu.com/ubuntu/22.04");
    EXPECT_FALSE(libosinfo_os_url("").has_value());
}

TEST(DomainXml, MapsTheImportFormsOsChoices)
{
    EXPECT_EQ(libosinfo_url_for("ubuntu24.04"), "http://ubuntu.com/ubuntu/24.04");
    EXPECT_EQ(libosinfo_url_for("ubuntu22.04"), "http://ubuntu.com/ubuntu/22.04");
    EXPECT_EQ(libosinfo_url_for("fedora44"), "http://fedoraproject.org/fedora/44");
    EXPECT_EQ(libosinfo_url_for("fedora42"), "http://fedoraproject.org/fedora/42");
    EXPECT_EQ(libosinfo_url_for("debian12"), "http://debian.org/debian/12");
    EXPECT_EQ(libosinfo_url_for("generic"), "http://libosinfo.org/linux/2022");
    // Only the listed choices map to a URL. Empty input, an unknown system, a missing or partial
    // version, a path with .. and a bare version are each refused.
    for (const char* bad : { "", "windows11", "ubuntu", "ubuntu24.", "ubuntu24.04/../x", "24.04" })
        EXPECT_FALSE(libosinfo_url_for(bad).has_value()) << bad;
}

// The source carries a domain id, uuid, title, template metadata and a MAC address. The clone must
// drop these identity fields while disks and the libosinfo metadata carry over.
TEST(DomainXml, CloneGetsANewIdentityAndKeepsTheRest)
{
    const char* source = R"(<domain type='kvm' id='7'>
  <name>tpl-ubuntu</name><uuid>5e11a000-0000-4000-8000-000000000007</uuid><title>[template] Ubuntu</title>
  <metadata><vellmoor:vellmoor xmlns:vellmoor="https://fennaworks.com/xmlns/vellmoor/domain/1.0"><vellmoor:template>true</vellmoor:template></vellmoor:vellmoor>
  <libosinfo:libosinfo xmlns:libosinfo="http://libosinfo.org/xmlns/libvirt/domain/1.0"><libosinfo:os id="http://ubuntu.com/ubuntu/24.04"/></libosinfo:libosinfo></metadata>
  <memory unit='KiB'>2097152</memory><currentMemory unit='KiB'>2097152</currentMemory><vcpu placement='static'>2</vcpu>
  <devices>
    <disk type='file' device='disk'><driver name='qemu' type='qcow2'/><source file='/images/tpl.qcow2'/><target dev='vda'/></disk>
    <interface type='network'><mac address='52:54:00:aa:bb:cc'/><source network='default'/><target dev='vnet3'/></interface>
  </devices></domain>)";
    ProductMetadata meta;
    meta.cloud_init = CloudInitSettings { "web9", "ops", "$6$x$y" };
    // In order: new name, RAM in MiB, vCPUs, a description containing markup, replacement
    // metadata, and a function that names each disk's new file from its target device.
    CloneSpec spec { "web9", 4096, 3, "role: <internal> & docs", product_metadata_xml(meta),
        [](const DiskSource& d) { return "/images/web9-" + d.target + ".qcow2"; } };
    auto cloned = clone_domain_xml(source, spec);
    ASSERT_TRUE(cloned) << cloned.error();

    auto doc = xml::parse(*cloned);
    ASSERT_TRUE(doc);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(xml::attribute(root, "id"), "");
    EXPECT_EQ(xml::text(xml::child(root, "name")), "web9");
    EXPECT_EQ(xml::child(root, "uuid"), nullptr);
    EXPECT_EQ(xml::child(root, "title"), nullptr);
    EXPECT_EQ(xml::text(xml::child(root, "description")), "role: <internal> & docs");
    // 4096 MiB times 1024 gives the 4194304 KiB the memory element holds.
    EXPECT_EQ(xml::text(xml::child(root, "memory")), "4194304");
    EXPECT_EQ(xml::text(xml::child(root, "vcpu")), "3");
    xmlNode* iface = xml::child(xml::child(root, "devices"), "interface");
    // The MAC is removed so the clone does not share the source's address.
    EXPECT_EQ(xml::child(iface, "mac"), nullptr);
    auto disks = disk_file_sources(*cloned);
    ASSERT_EQ(disks.size(), 1u);
    // The path comes from the callback: target vda gives /images/web9-vda.qcow2.
    EXPECT_EQ(disks[0].path, "/images/web9-vda.qcow2");

    // Our metadata was replaced, libosinfo's kept.
    auto meta_nodes = xml::children(xml::child(root, "metadata"));
    // Two children: the new product metadata and the kept libosinfo element.
    ASSERT_EQ(meta_nodes.size(), 2u);
    std::string all = *cloned;
    EXPECT_EQ(all.find("<vellmoor:template>"), std::string::npos);
    // The password hash from the replacement metadata shows up as an attribute, proving the new
    // metadata went in.
    EXPECT_NE(all.find("password-hash=\"$6$x$y\""), std::string::npos);
    EXPECT_NE(all.find("ubuntu.com/ubuntu/24.04"), std::string::npos);
}

TEST(DomainXml, ImportEscapesOperatorText)
{
    ImportSpec spec;
    spec.domain_type = "test";
    spec.name = "restored";
    // A title that tries to close its element and inject another must come back as literal text.
    spec.title = "</title><evil/>";
    spec.description = "a & b <c>";
    spec.ram_mb = 1024;
    spec.vcpus = 2;
    spec.os_url = "http://debian.org/debian/12";
    // An apostrophe would end a single-quoted attribute if it were left unescaped.
    spec.disk_path = "/data/x'y.img";
    spec.disk_format = "raw";
    std::string text = import_domain_xml(spec);
    auto doc = xml::parse(text);
    ASSERT_TRUE(doc);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(xml::text(xml::child(root, "title")), "</title><evil/>");
    EXPECT_EQ(xml::text(xml::child(root, "description")), "a & b <c>");
    EXPECT_EQ(disk_file_sources(text).at(0).path, "/data/x'y.img");
    // The libosinfo element is serialised on its own and read back, checking that the OS URL
    // landed inside metadata.
    EXPECT_EQ(libosinfo_os_url(xml::serialize(xml::child(xml::child(root, "metadata"), "libosinfo"))), "http://debian.org/debian/12");
}

TEST(VmRecord, MarksTemplatesByFlagOrTitle)
{
    struct Case {
        std::string title;
        bool flag;
        bool expected;
    };
    // Only a leading [template] tag counts, in any case and after leading spaces. The tag later in
    // the title, or misspelt, does not; the metadata flag alone is enough.
    const Case cases[] = {
        { "", true, true },
        { "[template] Fedora", false, true },
        { "  [Template] Debian", false, true },
        { "Fedora [template]", false, false },
        { "[templat] x", false, false },
        { "", false, false },
    };
    for (const Case& c : cases) {
        DomainFacts f;
        f.title = c.title;
        ProductMetadata m;
        m.is_template = c.flag;
        EXPECT_EQ(is_template(f, m), c.expected) << '"' << c.title << '"';
    }
}

TEST(VmRecord, NamesEveryLibvirtState)
{
    struct Case {
        int libvirt;
        VmState state;
        std::string name;
    };
    const Case cases[] = {
        { VIR_DOMAIN_RUNNING, VmState::Running, "running" }, { VIR_DOMAIN_PAUSED, VmState::Paused, "paused" },
        { VIR_DOMAIN_PMSUSPENDED, VmState::Suspended, "suspended" }, { VIR_DOMAIN_SHUTDOWN, VmState::ShuttingDown, "shutting-down" },
        { VIR_DOMAIN_SHUTOFF, VmState::ShutOff, "shut-off" }, { VIR_DOMAIN_NOSTATE, VmState::NoState, "no-state" },
        { VIR_DOMAIN_BLOCKED, VmState::Blocked, "blocked" }, { VIR_DOMAIN_CRASHED, VmState::Crashed, "crashed" },
    };
    for (const Case& c : cases) {
        // Reason 0 leaves each state as it is; reasons only matter for crash detection, tested
        // below.
        EXPECT_EQ(vm_state_from_libvirt(c.libvirt, 0), c.state) << c.name;
        // The demo saves run states back as libvirt's numbers.
        EXPECT_EQ(libvirt_state_number(c.state), c.libvirt) << c.name;
        DomainFacts f;
        f.name = "x";
        f.state = c.state;
        // The record writes hyphenated names, for example ShuttingDown becomes shutting-down.
        EXPECT_EQ(vm_record_json(f, {}, std::nullopt, "qemu:///system")["state"], c.name);
    }
    // An unknown number maps to NoState rather than failing.
    EXPECT_EQ(vm_state_from_libvirt(99, 0), VmState::NoState); // a state libvirt adds later
}

TEST(LibvirtState, TellsACrashFromTheStateOrTheShutOffReason)
{
    struct Case {
        int state;
        int reason;
        bool crashed;
        VmState shown;
    };
    const Case cases[] = {
        { VIR_DOMAIN_CRASHED, VIR_DOMAIN_CRASHED_PANICKED, true, VmState::Crashed },
        { VIR_DOMAIN_CRASHED, VIR_DOMAIN_CRASHED_UNKNOWN, true, VmState::Crashed },
        // on_crash=destroy, the usual setting: off, and only the reason tells.
        { VIR_DOMAIN_SHUTOFF, VIR_DOMAIN_SHUTOFF_CRASHED, true, VmState::Crashed },
        { VIR_DOMAIN_SHUTOFF, VIR_DOMAIN_SHUTOFF_SHUTDOWN, false, VmState::ShutOff },
        { VIR_DOMAIN_SHUTOFF, VIR_DOMAIN_SHUTOFF_DESTROYED, false, VmState::ShutOff },
        // The same number means another reason in another state.
        { VIR_DOMAIN_RUNNING, VIR_DOMAIN_SHUTOFF_CRASHED, false, VmState::Running },
    };
    for (const Case& c : cases) {
        // The crash check and the shown state must agree: a shut-off domain with the crash reason
        // is shown as Crashed, while the same reason number under running means nothing.
        EXPECT_EQ(libvirt_reports_crash(c.state, c.reason), c.crashed) << c.state << '/' << c.reason;
        EXPECT_EQ(vm_state_from_libvirt(c.state, c.reason), c.shown) << c.state << '/' << c.reason;
    }
}

TEST(LibvirtState, ReadsTheStateASnapshotWasTakenIn)
{
    // Snapshot XML uses libvirt's state words; pmsuspended maps to Suspended, and disk-snapshot or
    // an empty word map to NoState.
    const std::pair<std::string, VmState> cases[] = {
        { "running", VmState::Running },
        { "paused", VmState::Paused },
        { "shutoff", VmState::ShutOff },
        { "pmsuspended", VmState::Suspended },
        { "disk-snapshot", VmState::NoState },
        { "", VmState::NoState },
    };
    for (auto& [word, state] : cases)
        EXPECT_EQ(vm_state_from_snapshot_state(word), state) << word;
    SnapshotFacts facts = parse_snapshot_xml(
        "<domainsnapshot><name>s</name><state>running</state><creationTime>100</creationTime>"
        "<domain type='kvm'><memory unit='KiB'>2097152</memory></domain></domainsnapshot>");
    EXPECT_EQ(facts.state, VmState::Running);
    // The domain's 2097152 KiB becomes 2048 MB after dividing by 1024.
    EXPECT_EQ(facts.max_mem_mb, 2048);
    EXPECT_EQ(facts.created, 100);
}

TEST(VmRecord, ShowsUsageOnlyForRunningVmsAndGradesDisks)
{
    DomainFacts f;
    f.name = "db";
    f.state = VmState::Running;
    VmUsage u { 12.34, 56.78, 97.0, DiskFree { 3.0, "/", 40 } };
    auto record = vm_record_json(f, {}, u, "qemu:///system");
    // 12.34 is shown rounded to one decimal place, as 12.3.
    EXPECT_EQ(record["metrics"]["cpu_pct"], 12.3);
    // The first reading after a start has no CPU share yet: no usage shown,
    // rather than an idle guest.
    VmUsage fresh = u;
    fresh.cpu_pct.reset();
    EXPECT_TRUE(vm_record_json(f, {}, fresh, "qemu:///system")["metrics"].is_null());
    // 3.0 lies below 5, so the disk is graded crit.
    EXPECT_EQ(record["disk_free"]["level"], "crit");
    EXPECT_EQ(record["ownership"]["prod_label"], "none"); // always present
    EXPECT_EQ(record["last_reboot_at"], nullptr);

    f.state = VmState::ShutOff;
    // Once shut off, the same usage is ignored.
    EXPECT_TRUE(vm_record_json(f, {}, u, "qemu:///system")["metrics"].is_null());

    // Each threshold belongs to the better grade: below 5 is crit, 5 to below 15 is warn, 15 and
    // above is ok.
    EXPECT_EQ(disk_free_level(4.9), "crit");
    EXPECT_EQ(disk_free_level(5), "warn");
    EXPECT_EQ(disk_free_level(14.9), "warn");
    EXPECT_EQ(disk_free_level(15), "ok");
}

TEST(VmRecord, WritesColdStorageWithTheConsolesFieldNames)
{
    DomainFacts f;
    f.name = "crm";
    ProductMetadata m;
    m.cold_storage = true;
    m.cold_storage_meta = ColdStorageMeta { "audits", "2025-02-03", 186, "virsh start crm" };
    auto record = vm_record_json(f, m, std::nullopt, "qemu:///system");
    EXPECT_EQ(record["cold_storage"], true);
    // Cold storage keys are camelCase in the JSON, unlike the snake_case record fields.
    EXPECT_EQ(record["cold_storage_meta"]["dataUsedGB"], 186);
    EXPECT_EQ(record["cold_storage_meta"]["reviveCmd"], "virsh start crm");
}

TEST(Validation, FollowsTheConsolesRules)
{
    // Names allow letters, digits, dot, underscore and hyphen; a single character, spaces,
    // slashes, semicolons, empty text, non-ASCII letters and 65 characters are refused.
    for (const char* ok : { "db.01_x-y", "ab", "VELLMOOR-LOGS-001" })
        EXPECT_TRUE(is_valid_vm_name(ok)) << ok;
    for (const char* bad : { "a", "my vm", "a/b", "x;rm", "", "é1" })
        EXPECT_FALSE(is_valid_vm_name(bad)) << bad;
    EXPECT_FALSE(is_valid_vm_name(std::string(65, 'a')));

    EXPECT_TRUE(is_valid_snapshot_name("pre-upgrade.1_a"));
    EXPECT_FALSE(is_valid_snapshot_name("pre upgrade"));
    EXPECT_FALSE(is_valid_snapshot_name(""));

    EXPECT_TRUE(is_valid_login_user("ops"));
    // Users must start with a lowercase letter; 32 characters pass and 33 fail.
    EXPECT_TRUE(is_valid_login_user("a" + std::string(31, 'b')));
    EXPECT_FALSE(is_valid_login_user("a" + std::string(32, 'b')));
    for (const char* bad : { "Admin", "a", "9lives", "ops user" })
        EXPECT_FALSE(is_valid_login_user(bad)) << bad;

    // An empty string means no problem. Relative paths, other extensions, upper-case extensions
    // and an embedded NUL are each reported.
    EXPECT_EQ(image_path_problem("/data/disk.img"), "");
    EXPECT_EQ(image_path_problem("/var/tmp/restored-vm.qcow2"), "");
    EXPECT_NE(image_path_problem("relative.qcow2"), "");
    EXPECT_NE(image_path_problem("/data/disk.vmdk"), "");
    EXPECT_NE(image_path_problem("/data/disk.IMG"), "");
    // The explicit length of 13 keeps the NUL byte that a plain C string would cut off.
    EXPECT_NE(image_path_problem(std::string("/data/a\0b.img", 13)), "");
}

TEST(PasswordHash, IsSaltedSha512Crypt)
{
    auto a = hash_password("correct horse");
    auto b = hash_password("correct horse");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->starts_with("$6$"));
    // Hashing the same password twice must give different results, which requires a fresh salt
    // each time, and neither result may contain the password.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->find("correct"), std::string::npos);
    // A password with an embedded NUL is refused.
    EXPECT_FALSE(hash_password(std::string("a\0b", 3)).has_value());
}
