// Clones, their cloud-init seed and the delete, with real image files: the
// test driver takes any path, and qemu-img makes real qcow2 chains for it.

#include "test_host.h"

#include "app/file_util.h"
#include "host/process.h"
#include "vm/backing_chain.h"
#include "vm/cloud_init_seed.h"
#include "vm/disk_users.h"
#include "vm/domain_xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TempDir;
using vellmoor::host_api::testing::TestHost;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What the service writes to standard error while it lives, for tests that
// check what a log line must never hold.
class StderrCapture {
public:
    explicit StderrCapture(const fs::path& file)
        : m_file(file)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        return read_file(m_file).value_or("");
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    fs::path m_file;
    int m_saved = -1;
};

// The VM model outside the demo (files are made and removed) on the demo's
// in-process driver.
class WithImageFiles : public ::testing::Test {
protected:
    WithImageFiles()
    {
        fs::create_directories(images);
        VmService::Config config;
        config.images_dir = images;
        config.now = [this] { return host.now; };
        vms = std::make_unique<VmService>(*host.hv, host.usage, config);
    }

    void define(const std::string& name, const std::string& title, const fs::path& disk)
    {
        std::string xml = "<domain type='test'><name>" + name + "</name><title>" + title
            + "</title><memory unit='MiB'>512</memory><vcpu>1</vcpu><os><type>hvm</type></os><devices>"
              "<disk type='file' device='disk'><driver name='qemu' type='qcow2'/><source file='"
            + disk.string() + "'/><target dev='vda' bus='virtio'/></disk></devices></domain>";
        ASSERT_TRUE(host.hv->define(xml)) << name;
    }

    ApiResult<json> clone(const std::string& source, const std::string& name)
    {
        return vms->provisioning.clone({ source, name, "ops", "correct horse battery", 1024, 1, "" });
    }

    TestHost host;
    fs::path images = host.dir / "real-images";
    std::unique_ptr<VmService> vms;
};

std::string definition_of(TestHost& host, const std::string& name)
{
    return host.hv->definition(name, true).value_or("");
}

}

TEST_F(WithImageFiles, ClonesGetASeedAndADeleteKeepsEveryFileAnotherDomainStandsOn)
{
    const fs::path base = images / "tpl-base.qcow2";
    ASSERT_EQ(run_process({ "qemu-img", "create", "-q", "-f", "qcow2", base.string(), "16M" }).exit_code, 0);
    define("tpl-base", "[template] Base", base);

    StderrCapture log(host.dir / "stderr.log");
    ASSERT_TRUE(clone("tpl-base", "web7"));
    // A clone of a clone: web8's overlay stands on web7's, which stands on
    // the template's disk.
    ASSERT_TRUE(vms->control.set_meta("web7", std::string("[template] Web"), std::nullopt));
    ASSERT_TRUE(clone("web7", "web8"));
    EXPECT_EQ(read_backing_chain((images / "web8-vda.qcow2").string(), "qcow2"),
        (std::vector<std::string> { (images / "web8-vda.qcow2").string(), (images / "web7-vda.qcow2").string(), base.string() }));

    // The seed: a private ISO labelled "cidata" on a CD-ROM of the clone.
    const fs::path seed = images / "web7-cidata.iso";
    struct stat st {};
    ASSERT_EQ(::stat(seed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(cdrom_file_sources(definition_of(host, "web7")), std::vector<std::string> { seed.string() });
    std::string iso = read_file(seed).value_or("");
    std::string meta = definition_of(host, "web7");
    auto at = meta.find("password-hash=\"");
    ASSERT_NE(at, std::string::npos) << meta;
    std::string hash = meta.substr(at + 15, meta.find('"', at + 15) - at - 15);
    for (const std::string& part : { std::string("cidata"), std::string("#cloud-config"), std::string("name: \"ops\""), "passwd: \"" + hash + "\"",
             std::string("local-hostname: \"web7\"") })
        EXPECT_NE(iso.find(part), std::string::npos) << part;
    EXPECT_EQ(iso.find("correct horse"), std::string::npos);

    struct Step {
        std::string deleted;
        std::vector<fs::path> gone;
        std::vector<fs::path> kept;
    };
    const Step steps[] = {
        // The template's disk is web7's and web8's backing file.
        { "tpl-base", {}, { base } },
        // web7's overlay is web8's backing file; its seed is its own.
        { "web7", { images / "web7-cidata.iso" }, { images / "web7-vda.qcow2", base } },
        { "web8", { images / "web8-vda.qcow2", images / "web8-cidata.iso" }, { images / "web7-vda.qcow2", base } },
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(vms->provisioning.remove(s.deleted, s.deleted)) << s.deleted;
        for (auto& f : s.gone)
            EXPECT_FALSE(fs::exists(f)) << "after deleting " << s.deleted << ": " << f;
        for (auto& f : s.kept)
            EXPECT_TRUE(fs::exists(f)) << "after deleting " << s.deleted << ": " << f;
    }
    EXPECT_EQ(log.text().find(hash), std::string::npos) << "the password hash reached a log line";
}

TEST_F(WithImageFiles, StartingATemplateWhoseCloneRunsIsRefusedWithAReason)
{
    const fs::path base = images / "tpl-base.qcow2";
    ASSERT_EQ(run_process({ "qemu-img", "create", "-q", "-f", "qcow2", base.string(), "16M" }).exit_code, 0);
    define("tpl-base", "[template] Base", base);
    ASSERT_TRUE(clone("tpl-base", "web7"));
    ASSERT_TRUE(vms->control.power("web7", PowerAction::Start));

    auto refused = vms->control.power("tpl-base", PowerAction::Start);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 409);
    EXPECT_NE(refused.error().message.find("running clones (web7)"), std::string::npos) << refused.error().message;
    EXPECT_EQ(host.hv->domain("tpl-base")->state, VmState::ShutOff);

    ASSERT_TRUE(vms->control.power("web7", PowerAction::Destroy));
    EXPECT_TRUE(vms->control.power("tpl-base", PowerAction::Start));
}

TEST(DiskInUse, NamesTheRunningDomainsThatHoldADisk)
{
    const fs::path base = "/img/base.qcow2";
    const fs::path web1 = "/img/web1.qcow2";
    struct Case {
        std::string what;
        std::vector<OpenDisk> open;
        std::string refusal; // empty: may start
    };
    const Case cases[] = {
        { "nothing runs on it", { { "db1", "/img/db1.qcow2", DiskUse::Direct } }, "" },
        { "clones run on it", { { "web2", base, DiskUse::BackingFile }, { "web1", base, DiskUse::BackingFile }, { "web1", web1, DiskUse::Direct } },
            "cannot start tpl: its disk /img/base.qcow2 is in use by its running clones (web1, web2), which are built on it; stop them first" },
        { "another domain has it as its disk", { { "other", base, DiskUse::Direct } }, "cannot start tpl: its disk /img/base.qcow2 is in use by other, which is running" },
        { "its own earlier record is not another user", { { "tpl", base, DiskUse::Direct } }, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(disk_in_use_refusal("tpl", { base }, c.open).value_or(""), c.refusal) << c.what;
}

TEST(BackingChain, ReadsTheFilesOfQemuImgsAnswer)
{
    EXPECT_EQ(parse_backing_chain(R"([{"filename":"/i/c.qcow2","backing-filename":"b.qcow2"},{"filename":"/i/b.qcow2"}])"),
        (std::vector<std::string> { "/i/c.qcow2", "/i/b.qcow2" }));
    for (const char* broken : { "", "qemu-img: Could not open", "{}", R"([{"format":"raw"}])", "[1]" })
        EXPECT_TRUE(parse_backing_chain(broken).empty()) << broken;

    // What cannot be read stands for itself alone; a raw image is never
    // probed for a header its guest may have written.
    TempDir dir;
    EXPECT_EQ(read_backing_chain((dir / "missing.qcow2").string(), "qcow2"), std::vector<std::string> { (dir / "missing.qcow2").string() });
    auto base = dir / "base.qcow2";
    auto raw = dir / "disguised.raw";
    ASSERT_EQ(run_process({ "qemu-img", "create", "-q", "-f", "qcow2", base.string(), "1M" }).exit_code, 0);
    ASSERT_EQ(run_process({ "qemu-img", "create", "-q", "-f", "qcow2", "-F", "qcow2", "-b", base.string(), raw.string() }).exit_code, 0);
    EXPECT_EQ(read_backing_chain(raw.string(), "raw"), std::vector<std::string> { raw.string() });
    EXPECT_EQ(read_backing_chain(raw.string(), "qcow2").size(), 2u);
}

TEST(CloudInitSeed, CarriesTheUserItsHashAndTheHostname)
{
    CloudInitSettings s { "web7", "ops", "$6$salt$hashvalue" };
    EXPECT_EQ(cloud_init_user_data(s),
        "#cloud-config\n"
        "hostname: \"web7\"\n"
        "users:\n"
        "  - name: \"ops\"\n"
        "    lock_passwd: false\n"
        "    passwd: \"$6$salt$hashvalue\"\n"
        "    sudo: \"ALL=(ALL) NOPASSWD:ALL\"\n"
        "    shell: /bin/bash\n"
        "ssh_pwauth: true\n");
    EXPECT_EQ(cloud_init_meta_data(s, "web7-1800000000"), "instance-id: \"web7-1800000000\"\nlocal-hostname: \"web7\"\n");
    EXPECT_EQ(cloud_init_seed_path("/var/lib/libvirt/images", "web7"), fs::path("/var/lib/libvirt/images/web7-cidata.iso"));

    // A seed is never written over a file that is there already.
    TempDir dir;
    std::ofstream(dir / "taken.iso") << "mine";
    auto refused = write_cloud_init_seed(dir / "taken.iso", s, "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().find("hashvalue"), std::string::npos);
    EXPECT_EQ(read_file(dir / "taken.iso"), "mine");
}

TEST(DomainType, RunsWhatTheHostCanRun)
{
    struct Case {
        std::string wanted;
        std::string host;
        std::string chosen;
    };
    const Case cases[] = {
        { "kvm", "kvm", "kvm" },
        { "kvm", "qemu", "qemu" }, // no KVM here: software emulation
        { "qemu", "kvm", "qemu" }, // asked for, and runs everywhere
        { "qemu", "qemu", "qemu" },
        { "", "kvm", "kvm" },
        { "", "qemu", "qemu" },
        { "test", "test", "test" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(runnable_domain_type(c.wanted, c.host), c.chosen) << c.wanted << " on " << c.host;

    ImportSpec spec;
    spec.name = "imp";
    spec.ram_mb = 512;
    spec.vcpus = 1;
    spec.disk_path = "/img/imp.qcow2";
    spec.disk_format = "qcow2";
    spec.domain_type = "qemu";
    std::string emulated = import_domain_xml(spec);
    EXPECT_NE(emulated.find("<domain type=\"qemu\">"), std::string::npos) << emulated;
    EXPECT_EQ(emulated.find("host-passthrough"), std::string::npos) << "software emulation has no host CPU to pass through";
    spec.domain_type = "kvm";
    EXPECT_NE(import_domain_xml(spec).find("host-passthrough"), std::string::npos);

    CloneSpec clone;
    clone.name = "c";
    clone.ram_mb = 512;
    clone.vcpus = 1;
    clone.host_domain_type = "qemu";
    auto cloned = clone_domain_xml("<domain type='kvm'><name>t</name><os><type machine='pc'>hvm</type></os><devices/></domain>", clone);
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned->find("<domain type=\"qemu\">"), std::string::npos) << *cloned;
}
