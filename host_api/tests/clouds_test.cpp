#include "clouds/cloud_rules.h"
#include "clouds/cloud_service.h"
#include "clouds/digitalocean_client.h"
#include "sandbox/sandbox_store.h"
#include "secrets/demo_secret_backend.h"
#include "secrets/secret_store.h"
#include "tls_fixture_server.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TlsFixtureServer;
using json = nlohmann::json;

namespace {

const std::string kGoodToken = "dop_v1_" + std::string(64, 'a');

// A provider that says what the test tells it to, and counts its calls.
class FakeProvider final : public CloudProviderClient {
public:
    std::expected<TokenCheck, TokenProblem> check_token(const std::string& token) override
    {
        ++checks;
        if (unreachable)
            return std::unexpected(TokenProblem { TokenProblemKind::Unreachable, "DigitalOcean did not answer: timeout" });
        if (token != kGoodToken)
            return std::unexpected(TokenProblem { TokenProblemKind::Rejected, "Unable to authenticate you" });
        return TokenCheck { 2, "ops@example.org" };
    }
    std::expected<std::vector<CloudInstance>, std::string> instances(const CloudAccount& account, const Secret* token) override
    {
        tokens_seen.push_back(token ? std::string(token->reveal()) : "<none>");
        if (failing)
            return std::unexpected("DigitalOcean did not answer: timeout");
        std::vector<CloudInstance> out;
        for (int i = 0; i < 2; ++i) {
            json r = cloud_record_defaults();
            r["name"] = account.label + "-" + std::to_string(i);
            r["state"] = i == 0 ? "running" : "shut-off";
            r["provider"] = account.provider;
            r["ip"] = i == 0 ? json("203.0.113.5") : json(nullptr);
            r["region"] = "fra1";
            out.push_back({ r, i == 0 ? std::optional<std::string>("streaming") : std::nullopt, i == 0 });
        }
        return out;
    }

    int checks = 0;
    bool unreachable = false;
    bool failing = false;
    std::vector<std::string> tokens_seen;
};

struct Clouds {
    SandboxStore store { {}, R"({"clouds": {"accounts": [
        {"provider": "aws", "label": "found-on-host", "ssh_key_present": false, "managed": false}
    ]}})" };
    SandboxStore kept_names { {}, "{}" };
    SecretStore secrets { make_demo_secret_backend(kept_names, "keyring", { true, true, {}, {} }), nullptr };
    FakeProvider provider;
    long long now = 1'800'000'000;
    CloudService service { store, secrets, { { "digitalocean", &provider }, { "aws", &provider } }, [this] { return now; } };

    // What the secret store holds under a name, or nothing.
    std::optional<std::string> held(const SecretScope& scope, const std::string& name)
    {
        auto value = secrets.read(scope, name);
        return value ? std::optional<std::string>(value->reveal()) : std::nullopt;
    }
};

}

TEST(CloudRules, CheckWhatTheFormSends)
{
    struct Case {
        std::optional<std::string> (*rule)(std::string_view);
        std::string value;
        bool ok;
    };
    const Case cases[] = {
        { label_problem, "staging", true },
        { label_problem, "Prod-EU-2.b_c", true },
        { label_problem, "", false },
        // The label names the account's secrets in the keyring.
        { label_problem, "Prod EU", false },
        { label_problem, "-x", false },
        { label_problem, ".hidden", false },
        { label_problem, std::string(65, 'x'), false },
        { label_problem, "a/b", false },
        { label_problem, "tab\there", false },
        { token_problem, kGoodToken, true },
        { token_problem, "", false },
        { token_problem, "two words", false },
        // A token goes into a header: nothing may end it.
        { token_problem, "abc\r\nX-Injected: 1", false },
        { token_problem, std::string(513, 'a'), false },
        { ssh_user_problem, "root", true },
        { ssh_user_problem, "deploy-bot_2", true },
        { ssh_user_problem, "Root", false },
        { ssh_user_problem, "-x", false },
        { ssh_user_problem, "a b", false },
        { ssh_key_path_problem, "~/.ssh/id_ed25519", true },
        { ssh_key_path_problem, "/etc/vellmoor/key", true },
        { ssh_key_path_problem, "id_rsa", false },
        { ssh_key_path_problem, "~/.ssh/key\nother", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(!c.rule(c.value).has_value(), c.ok) << "\"" << c.value << "\"";
    EXPECT_TRUE(same_label("Prod", "prod"));
    EXPECT_FALSE(same_label("prod", "prod2"));
}

TEST(CloudRules, ResourceLogsStreamOnlyFromRunningInstancesReachedOverSsh)
{
    struct Case {
        std::string state;
        std::optional<std::string> provider_says;
        bool ssh_key;
        std::string expected;
    };
    const Case cases[] = {
        { "running", "streaming", true, "streaming" },
        { "running", std::nullopt, true, "pending" },
        { "running", "streaming", false, "pending" },
        { "shut-off", "streaming", true, "unreachable" },
        { "no-state", std::nullopt, false, "unreachable" },
    };
    for (const Case& c : cases) {
        CloudInstance i { { { "state", c.state } }, c.provider_says, false };
        EXPECT_EQ(resource_log_state(i, c.ssh_key), c.expected) << c.state;
    }
}

TEST(CloudRules, ReadsADropletIntoAFleetRecord)
{
    json droplet = json::parse(R"({
        "id": 3164444, "name": "edge-1", "memory": 2048, "vcpus": 2, "status": "active",
        "image": {"distribution": "Ubuntu", "name": "24.04 (LTS) x64"}, "size_slug": "s-2vcpu-2gb",
        "networks": {"v4": [{"ip_address": "10.10.0.5", "type": "private"}, {"ip_address": "203.0.113.9", "type": "public"}]},
        "region": {"slug": "ams3", "name": "Amsterdam 3"}
    })");
    json r = droplet_record(droplet, "staging");
    EXPECT_EQ(r["name"], "edge-1");
    EXPECT_EQ(r["uuid"], "digitalocean-3164444");
    EXPECT_EQ(r["state"], "running");
    EXPECT_EQ(r["vcpus"], 2);
    EXPECT_EQ(r["max_mem_mb"], 2048);
    EXPECT_EQ(r["ip"], "203.0.113.9");
    EXPECT_EQ(r["os_id"], "ubuntu");
    EXPECT_EQ(r["os_version"], "24.04");
    EXPECT_EQ(r["provider"], "digitalocean");
    EXPECT_EQ(r["provider_account"], "staging");
    EXPECT_EQ(r["region"], "ams3");
    EXPECT_EQ(r["cloud_size"], "s-2vcpu-2gb");
    EXPECT_EQ(r["cloud_url"], "https://cloud.digitalocean.com/droplets/3164444");
    EXPECT_TRUE(r.contains("ownership"));

    // Whatever shape a field has, the record keeps the types the console reads.
    json odd = droplet_record(json::parse(R"({"id": "x", "vcpus": "2", "status": "off", "networks": []})"), "s");
    EXPECT_EQ(odd["vcpus"], 0);
    EXPECT_EQ(odd["state"], "shut-off");
    EXPECT_TRUE(odd["ip"].is_null());
}

TEST(CloudService, AddsAnAccountOnlyWithAGoodTokenAndAFreeLabel)
{
    Clouds c;
    c.service.refresh();
    struct Case {
        NewCloudAccount account;
        int status;
        std::string message;
    };
    const Case cases[] = {
        { { "", kGoodToken, {}, {} }, 400, "label is required" },
        { { "staging", "", {}, {} }, 400, "token is required" },
        { { "staging", kGoodToken, "Root", {} }, 400, "ssh_user" },
        { { "staging", kGoodToken, {}, "id_rsa" }, 400, "ssh_key" },
        { { "staging", "dop_v1_wrong", {}, {} }, 400, "token rejected: Unable to authenticate you" },
        { { "FOUND-on-host", kGoodToken, {}, {} }, 409, "already exists" },
    };
    for (const Case& k : cases) {
        auto added = c.service.add_account(k.account);
        ASSERT_FALSE(added) << k.account.label;
        EXPECT_EQ(added.error().status, k.status) << k.account.label;
        EXPECT_NE(added.error().message.find(k.message), std::string::npos) << added.error().message;
    }
    EXPECT_EQ(c.service.accounts_answer()["accounts"].size(), 1u);

    c.provider.unreachable = true;
    auto unreachable = c.service.add_account({ "staging", kGoodToken, {}, {} });
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().status, 502);
    c.provider.unreachable = false;

    auto added = c.service.add_account({ "staging", kGoodToken, "deploy", "~/.ssh/id_ed25519" });
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(*added, (json { { "label", "staging" }, { "droplets", 2 } }));
    auto twice = c.service.add_account({ "Staging", kGoodToken, {}, {} });
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().status, 409);

    // The new account's instances are there at once, counted and monitored.
    json accounts = c.service.accounts_answer();
    EXPECT_EQ(accounts["providers"], json::array({ "aws", "digitalocean" }));
    json staging = accounts["accounts"][1];
    EXPECT_EQ(staging["label"], "staging");
    EXPECT_EQ(staging["instances"], 2);
    EXPECT_EQ(staging["running"], 1);
    EXPECT_EQ(staging["ssh_key_present"], true);
    EXPECT_EQ(staging["managed"], true);
    json assets = c.service.cyber_answer()["assets"];
    ASSERT_EQ(assets.size(), 4u);
    EXPECT_EQ(assets[2]["name"], "staging-0");
    EXPECT_EQ(assets[2]["public_ip"], "203.0.113.5");
    EXPECT_EQ(assets[2]["resource_logs"], "streaming");
    EXPECT_EQ(assets[2]["managed"], true);
    EXPECT_EQ(assets[3]["resource_logs"], "unreachable");
    EXPECT_FALSE(assets[3].contains("public_ip"));
    // The found account has no SSH key: nothing of it streams.
    EXPECT_EQ(assets[0]["resource_logs"], "pending");
    EXPECT_EQ(c.service.instance_records().size(), 4u);

    // The token and the key path went to the secret store, and to the
    // provider, and nowhere else.
    EXPECT_EQ(c.held(cloud_token_scope(), "staging"), kGoodToken);
    EXPECT_EQ(c.held(cloud_ssh_key_scope(), "staging"), "~/.ssh/id_ed25519");
    EXPECT_EQ(c.provider.tokens_seen.back(), kGoodToken);
    for (const json& answer : { c.service.accounts_answer(), c.service.cyber_answer(), c.service.health_answer(), c.store.get("clouds"), c.kept_names.get("keyring") }) {
        EXPECT_EQ(answer.dump().find(kGoodToken), std::string::npos) << answer.dump();
        EXPECT_EQ(answer.dump().find("id_ed25519"), std::string::npos) << answer.dump();
    }
}

TEST(CloudService, RemovesOnlyAccountsAddedHereWithTheirSecrets)
{
    Clouds c;
    ASSERT_TRUE(c.service.add_account({ "staging", kGoodToken, {}, "~/.ssh/k" }));

    auto found = c.service.remove_account("found-on-host");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().status, 409);
    auto unknown = c.service.remove_account("nope");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().status, 404);

    ASSERT_TRUE(c.service.remove_account("staging"));
    EXPECT_EQ(c.service.accounts_answer()["accounts"].size(), 1u);
    EXPECT_FALSE(c.held(cloud_token_scope(), "staging"));
    EXPECT_FALSE(c.held(cloud_ssh_key_scope(), "staging"));
    for (auto& r : c.service.instance_records())
        EXPECT_NE(r["name"], "staging-0");
    // The label is free again.
    EXPECT_TRUE(c.service.add_account({ "staging", kGoodToken, {}, {} }));
}

TEST(CloudService, AnAccountWhoseProviderFailsIsUnreachable)
{
    Clouds c;
    ASSERT_TRUE(c.service.add_account({ "staging", kGoodToken, {}, {} }));
    EXPECT_EQ(c.service.health_answer()["status"], "green");
    c.provider.failing = true;
    c.service.refresh();
    json health = c.service.health_answer();
    EXPECT_EQ(health["status"], "amber");
    EXPECT_EQ(health["unreachable"], json::array({ "found-on-host", "staging" }));
    EXPECT_TRUE(c.service.instance_records().empty());

    SandboxStore empty({}, R"({"clouds": {"accounts": []}})");
    CloudService none(empty, c.secrets, {}, [] { return 0LL; });
    EXPECT_EQ(none.health_answer(), (json { { "available", false }, { "status", "none" }, { "accounts", 0 }, { "instances", 0 }, { "running", 0 },
                                        { "unreachable", json::array() } }));
}

TEST(CloudService, ValidatesATokenWithoutKeepingIt)
{
    Clouds c;
    EXPECT_EQ(c.service.validate(kGoodToken).value(), (json { { "ok", true }, { "droplets", 2 }, { "email", "ops@example.org" } }));
    EXPECT_EQ(c.service.validate("dop_v1_nope").value(), (json { { "ok", false }, { "error", "Unable to authenticate you" } }));
    c.provider.unreachable = true;
    EXPECT_EQ(c.service.validate(kGoodToken).error().status, 502);
    EXPECT_TRUE(c.secrets.list(cloud_token_scope()).empty());
    EXPECT_EQ(c.store.get("clouds").dump().find(kGoodToken), std::string::npos);
}

TEST(CloudService, WithoutAUsableSecretStoreNoAccountIsAdded)
{
    Clouds c;
    // No keyring: the token has nowhere safe to go, so the account is not
    // kept either (it would be an account whose token is lost).
    SecretStore nowhere(make_demo_secret_backend(c.kept_names, "keyring", { true, false, {}, {} }), nullptr);
    CloudService service(c.store, nowhere, { { "digitalocean", &c.provider } }, [] { return 0LL; });
    auto added = service.add_account({ "staging", kGoodToken, {}, {} });
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().status, 503);
    EXPECT_EQ(service.accounts_answer()["accounts"].size(), 1u);
    EXPECT_EQ(c.store.get("clouds").dump().find("staging"), std::string::npos);
}

namespace {

DigitalOceanClient client_for(const TlsFixtureServer& server, std::chrono::milliseconds total = std::chrono::milliseconds(5000))
{
    DigitalOceanClient::Endpoint e;
    e.base_url = server.base_url();
    e.ca_file = server.ca_file();
    e.limits.total = total;
    e.limits.max_body = 64 * 1024;
    return DigitalOceanClient(e);
}

}

TEST(DigitalOceanClient, AsksTheAccountAndTheDropletsOverHttps)
{
    TlsFixtureServer server;
    server.on("/v2/account", [](const auto& r) -> std::optional<std::string> {
        if (r.head.find("Authorization: Bearer " + kGoodToken + "\r\n") == std::string::npos)
            return TlsFixtureServer::reply(401, R"({"id":"Unauthorized","message":"Unable to authenticate you"})");
        return TlsFixtureServer::reply(200, R"({"account":{"email":"ops@example.org","status":"active"}})");
    });
    server.on("/v2/droplets?per_page=1", [](const auto&) -> std::optional<std::string> {
        return TlsFixtureServer::reply(200, R"({"droplets":[{"id":1}],"meta":{"total":3}})");
    });
    server.on("/v2/droplets?per_page=200&page=1", [](const auto&) -> std::optional<std::string> {
        return TlsFixtureServer::reply(200, R"({"droplets":[
            {"id":1,"name":"a","status":"active","vcpus":1,"memory":1024,"region":{"slug":"fra1"}},
            {"id":2,"name":"b","status":"off","vcpus":2,"memory":2048,"region":{"slug":"nyc3"}}]})");
    });
    auto client = client_for(server);

    auto check = client.check_token(kGoodToken);
    ASSERT_TRUE(check) << check.error().message;
    EXPECT_EQ(check->droplets, 3);
    EXPECT_EQ(check->email, "ops@example.org");

    auto refused = client.check_token("dop_v1_" + std::string(64, 'b'));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, TokenProblemKind::Rejected);
    EXPECT_EQ(refused.error().message, "Unable to authenticate you");

    CloudAccount account;
    account.provider = "digitalocean";
    account.label = "staging";
    const Secret good(kGoodToken);
    auto instances = client.instances(account, &good);
    ASSERT_TRUE(instances) << instances.error();
    ASSERT_EQ(instances->size(), 2u);
    EXPECT_EQ((*instances)[0].record["name"], "a");
    EXPECT_EQ((*instances)[1].record["state"], "shut-off");
    EXPECT_FALSE(client.instances(account, nullptr).has_value());

    // A token that could break the header never leaves the host.
    auto before = server.requests().size();
    EXPECT_EQ(client.check_token("x\r\nHost: elsewhere").error().kind, TokenProblemKind::Rejected);
    EXPECT_EQ(server.requests().size(), before);
}

TEST(DigitalOceanClient, AProviderThatHangsRedirectsOrFloodsIsUnreachable)
{
    TlsFixtureServer server;
    server.on("/v2/account", [](const auto&) -> std::optional<std::string> { return std::nullopt; });
    server.on("/v2/droplets?per_page=200&page=1", [](const auto&) -> std::optional<std::string> {
        return TlsFixtureServer::reply(302, "", "Location: https://127.0.0.1:1/v2/droplets\r\n");
    });
    auto slow = client_for(server, std::chrono::milliseconds(300));
    auto hung = slow.check_token(kGoodToken);
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error().kind, TokenProblemKind::Unreachable);
    EXPECT_NE(hung.error().message.find("no answer within 300 ms"), std::string::npos) << hung.error().message;

    CloudAccount account { "digitalocean", "s" };
    const Secret good(kGoodToken);
    auto redirected = slow.instances(account, &good);
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error(), "DigitalOcean answered 302");

    server.on("/v2/droplets?per_page=200&page=1", [](const auto&) -> std::optional<std::string> {
        return TlsFixtureServer::reply(200, std::string(100 * 1024, ' '));
    });
    auto flooded = client_for(server).instances(account, &good);
    ASSERT_FALSE(flooded);
    EXPECT_NE(flooded.error().find("larger than 64 KiB"), std::string::npos) << flooded.error();

    // Plain http and certificates the client does not trust are refused.
    DigitalOceanClient::Endpoint plain;
    plain.base_url = "http://127.0.0.1:1";
    EXPECT_EQ(DigitalOceanClient(plain).instances(account, &good).error(), "DigitalOcean did not answer: only https is allowed");
    DigitalOceanClient::Endpoint untrusted;
    untrusted.base_url = server.base_url();
    EXPECT_FALSE(DigitalOceanClient(untrusted).instances(account, &good).has_value());
}
