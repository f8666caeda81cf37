// The dashboard's and the creation pages' endpoints: the fleet's fit
// verdicts in one answer, containers without an agent, and what a clone or
// an import refuses or leaves behind.
#include "metrics/demo_usage.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>

namespace vellmoor::host_api::testing {
namespace {

using nlohmann::json;

TEST(FleetFit, AnswersEveryVmThatIsNotATemplateLikeItsOwnRead)
{
    TestHost host;
    auto inventory = host.vms->inventory.current();
    ASSERT_TRUE(inventory);
    DemoUsage::seed_history(*host.metrics, **inventory, host.now);

    json all = host.get_json("/api/fit");
    ASSERT_TRUE(all.is_object());
    std::set<std::string> expected;
    for (auto& vm : host.get_json("/api/vms"))
        if (!vm["is_template"].get<bool>())
            expected.insert(vm["name"]);
    std::set<std::string> answered;
    for (auto& [name, verdict] : all.items())
        answered.insert(name);
    EXPECT_EQ(answered, expected);
    for (const char* name : { "web-frontend", "ci-runner", "do-edge-ams3" })
        EXPECT_EQ(all[name], host.get_json(std::string("/api/vms/") + name + "/fit")) << name;
    // A VM named "fit" still has its own path.
    EXPECT_EQ(host.call("GET", "/api/vms/fit").status, 404);
}

TEST(Containers, AreNoneWithoutAnAgentAndUnknownVmsAreRefused)
{
    TestHost host;
    EXPECT_GT(host.get_json("/api/vms/web-frontend/containers")["count"], 0); // the demo's agent stand-in
    host.services->containers = nullptr;
    EXPECT_EQ(host.get_json("/api/vms/web-frontend/containers"), json::parse(R"({"count":0,"containers":[]})"));
    EXPECT_EQ(host.get_json("/api/vms/do-edge-ams3/containers")["count"], 0);
    Response unknown = host.call("GET", "/api/vms/nope/containers");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body.find('\n'), std::string::npos);
}

TEST(Clones, RefuseBadInputWithOneLineThatNeverHoldsThePassword)
{
    TestHost host;
    const std::string password = "Sup3r-secret-passphrase";
    auto clone = [&](json overrides) {
        json body { { "source", "tpl-ubuntu-24.04" }, { "name", "new01" }, { "username", "ops" }, { "password", password }, { "ram_mb", 4096 }, { "vcpus", 2 } };
        for (auto& [k, v] : overrides.items())
            body[k] = v;
        return host.call("POST", "/api/clones", body.dump());
    };
    struct Case {
        json overrides;
        int status;
    };
    const Case cases[] = {
        { { { "name", "" } }, 400 },
        { { { "name", std::string(65, 'a') } }, 400 },
        { { { "name", "my vm" } }, 400 },
        { { { "username", "a" } }, 400 },
        { { { "username", std::string(33, 'a') } }, 400 },
        { { { "username", "9lives" } }, 400 },
        { { { "password", "1234567" } }, 400 },
        { { { "password", std::string(1025, 'p') } }, 400 },
        { { { "role", "two\u0001lines" } }, 400 },
        { { { "ram_mb", 1024 * 1024 + 1 } }, 400 },
        { { { "vcpus", 129 } }, 400 },
        { { { "source", "" } }, 400 },
    };
    for (const Case& c : cases) {
        Response r = clone(c.overrides);
        EXPECT_EQ(r.status, c.status) << c.overrides.dump() << ": " << r.body;
        EXPECT_FALSE(r.body.empty());
        EXPECT_EQ(r.body.find('\n'), std::string::npos) << r.body;
        EXPECT_EQ(r.body.find(password), std::string::npos) << r.body;
    }
    Response not_json = host.call("POST", "/api/clones", "{\"password\": \"" + password);
    EXPECT_EQ(not_json.status, 400);
    EXPECT_EQ(not_json.body.find(password), std::string::npos);
    EXPECT_EQ(host.call("GET", "/api/vms/new01").status, 404);

    Response ok = clone({});
    ASSERT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(ok.body.find(password), std::string::npos);
    EXPECT_EQ(host.call("GET", "/api/vms/new01").body.find(password), std::string::npos);
}

// An import that copies, as on a real host (the demo only names its disks).
struct CopyingImport {
    explicit CopyingImport(TestHost& host)
        : images(host.dir / "real-images")
    {
        VmService::Config config;
        config.images_dir = images;
        provisioning = std::make_unique<VmProvisioning>(*host.hv, host.vms->inventory, config);
    }
    ImportRequest request(const std::string& name, const std::filesystem::path& image) const
    {
        return ImportRequest { name, image.string(), 2048, 2, "ubuntu24.04", "Restored", "" };
    }
    std::filesystem::path images;
    std::unique_ptr<VmProvisioning> provisioning;
};

std::vector<std::string> files_in(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    if (std::filesystem::exists(dir))
        for (auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    return names;
}

TEST(Import, CopiesTheImageAndDefinesTheVmOnIt)
{
    TestHost host;
    CopyingImport import(host);
    auto image = host.dir / "restored.qcow2";
    std::ofstream(image) << std::string(3 * 1024 * 1024, 'q');
    auto made = import.provisioning->import_image(import.request("restored", image));
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(files_in(import.images), std::vector<std::string> { "restored.qcow2" });
    EXPECT_EQ(std::filesystem::file_size(import.images / "restored.qcow2"), 3u * 1024 * 1024);
    auto definition = host.hv->definition("restored", true);
    ASSERT_TRUE(definition);
    EXPECT_NE(definition->find((import.images / "restored.qcow2").string()), std::string::npos);

    // The name is taken now: refused before any copy.
    auto again = import.provisioning->import_image(import.request("restored", image));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().status, 409);
    EXPECT_EQ(files_in(import.images), std::vector<std::string> { "restored.qcow2" });
}

TEST(Import, CutShortMidCopyLeavesNoFileAndNoVm)
{
    TestHost host;
    CopyingImport import(host);
    auto image = host.dir / "big.qcow2";
    std::ofstream(image) << std::string(4 * 1024 * 1024, 'q');
    // The disk fills up after the first mebibyte: the file size limit makes
    // every write past it fail, as a full disk would.
    rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto made = import.provisioning->import_image(import.request("cut-short", image));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous_handler);

    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().status, 500);
    EXPECT_NE(made.error().message.find("could not copy the image"), std::string::npos) << made.error().message;
    EXPECT_EQ(files_in(import.images), std::vector<std::string> {});
    EXPECT_EQ(host.call("GET", "/api/vms/cut-short").status, 404);
}

}
}
