#include "mesh/control_server_mesh.h"
#include "mesh/demo_mesh.h"
#include "mesh/mesh_rules.h"
#include "mesh_fixture.h"
#include "routes/routes.h"
#include "sandbox/sandbox_store.h"
#include "secrets/password_manager_cli.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace vellmoor::host_api {
namespace {

using testing::FakeControlServer;
using testing::TempDir;
using testing::TestHost;

// A valid name has 1 to 63 lower-case ASCII letters, digits or dashes, with no dash at either end.
// node_name_problem returns the reason text, or nothing when the name is valid.
TEST(MeshRules, NodeNamesAreDnsLabels)
{
    struct Case {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        { "edda-macbook", true }, { "a", true }, { std::string(63, 'x'), true }, { "n0de-7", true },
        { "", false }, { std::string(64, 'x'), false }, { "-edge", false }, { "edge-", false },
        { "Edda", false }, { "edda macbook", false }, { "a.b", false }, { "a/b", false }, { "é", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(!node_name_problem(c.name).has_value(), c.ok) << c.name;
    EXPECT_EQ(*node_name_problem("A"), "name must be 1 to 63 lower-case letters, digits or dashes, not starting or ending with a dash");
}

TEST(MeshRules, IdsAndKeysArePlainWords)
{
    EXPECT_TRUE(is_node_id("42"));
    // Ids must be only digits, and a 21-digit id is already too long. Keys may not contain spaces,
    // separators, slashes or newlines.
    for (auto id : { "", "4a", "-1", "1/2", "123456789012345678901" })
        EXPECT_FALSE(is_node_id(id)) << id;
    EXPECT_TRUE(is_preauth_key("hskey-auth-AbC_123"));
    for (auto key : { "", "a b", "a;b", "a/b", "a\nb" })
        EXPECT_FALSE(is_preauth_key(key)) << key;
}

TEST(MeshRules, TheInstallCommandQuotesWhatTheShellWouldRead)
{
    struct Case {
        std::string in, quoted;
    };
    // Plain words pass through unchanged. Anything else is wrapped in single quotes, and an inner
    // quote becomes '\'' (it's → 'it'\''s'). The empty string becomes '' so it still counts as one
    // word.
    const Case cases[] = {
        { "https://mesh.example:8080", "https://mesh.example:8080" },
        { "abc123", "abc123" },
        { "", "''" },
        { "a b", "'a b'" },
        { "$(reboot)", "'$(reboot)'" },
        { "it's", "'it'\\''s'" },
    };
    for (auto& c : cases)
        EXPECT_EQ(shell_quote(c.in), c.quoted) << c.in;
    const std::string sha(64, 'a');
    struct Install {
        ClientInstaller installer;
        std::string command;
    };
    // With an https URL and a 64-hex-digit checksum, the command downloads to a temporary file,
    // checks it with sha256sum, runs it, removes it and then joins. Because the steps are joined
    // with &&, any failed step stops the chain before the script runs. An http URL, a 63-character
    // checksum, a non-hex last digit or an empty installer gives only the join.
    const Install installs[] = {
        { { "https://get.example/install.sh", sha },
            "f=$(mktemp) && curl -fsSL --proto =https https://get.example/install.sh -o \"$f\" && echo '" + sha
                + "  '\"$f\" | sha256sum -c --quiet - && sudo sh \"$f\" && rm -f \"$f\" && sudo tailscale up --login-server=https://mesh.example --authkey=k3y" },
        // Anything short of an https URL and a whole checksum: only the join,
        // never a download run unchecked.
        { { "http://get.example/install.sh", sha }, "sudo tailscale up --login-server=https://mesh.example --authkey=k3y" },
        { { "https://get.example/install.sh", sha.substr(1) }, "sudo tailscale up --login-server=https://mesh.example --authkey=k3y" },
        { { "https://get.example/install.sh", std::string(63, 'a') + "g" }, "sudo tailscale up --login-server=https://mesh.example --authkey=k3y" },
        { {}, "sudo tailscale up --login-server=https://mesh.example --authkey=k3y" },
    };
    for (auto& i : installs)
        EXPECT_EQ(install_command("https://mesh.example", "k3y", i.installer), i.command) << i.installer.url << " " << i.installer.sha256;
    // A URL the shell would read more into stays one word.
    EXPECT_NE(install_command("https://mesh.example", "k3y", { "https://x/$(reboot)", sha }).find("'https://x/$(reboot)'"), std::string::npos);
}

TEST(MeshRules, TimesReadAndWriteAsRfc3339)
{
    // 1800000000 seconds after the epoch is 2027-01-15 08:00:00 UTC.
    EXPECT_EQ(rfc3339(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(rfc3339(1'800'000'000), "2027-01-15T08:00:00Z");
    struct Case {
        std::string text;
        std::optional<long long> unix;
    };
    // Parsing drops fractional seconds and applies the offset: 10:00+02:00 and 07:30−00:30 both
    // give 08:00Z. A bare date, month 13, a time without a zone, or a word gives nothing.
    const Case cases[] = {
        { "2027-01-15T08:00:00Z", 1'800'000'000 },
        { "2027-01-15T08:00:00.123456789Z", 1'800'000'000 },
        { "2027-01-15T10:00:00+02:00", 1'800'000'000 },
        { "2027-01-15T07:30:00-00:30", 1'800'000'000 },
        { "2027-01-15", std::nullopt },
        { "2027-13-15T08:00:00Z", std::nullopt },
        { "2027-01-15T08:00:00", std::nullopt },
        { "soon", std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ(parse_rfc3339(c.text), c.unix) << c.text;
}

TEST(MeshRules, DnsSettingsKeepOnlyTheFieldsOfTheirType)
{
    // Wrong-typed fields become their defaults: a numeric base_domain becomes "" and the string
    // self_hosted becomes false. A non-string upstream entry is dropped, missing fields such as
    // override_local_dns and derp.source are filled in, and unknown keys like "extra" and "secret"
    // are removed.
    auto j = read_dns_settings(nlohmann::json::parse(R"({"base_domain": 7, "upstream": ["1.1.1.1", 3], "magic_dns": true,
        "derp": {"self_hosted": "yes", "regions": ["fra"], "cost_estimate_usd_per_month": 11.4, "extra": 1}, "secret": "x"})"));
    EXPECT_EQ(j, nlohmann::json::parse(R"({"base_domain": "", "upstream": ["1.1.1.1"], "magic_dns": true, "override_local_dns": false,
        "derp": {"self_hosted": false, "source": "", "regions": ["fra"], "cost_estimate_usd_per_month": 11.4}})"));
    // A null input still yields every field, with an empty upstream list.
    EXPECT_EQ(read_dns_settings(nullptr)["upstream"], nlohmann::json::array());
}

// The demo's mesh through the routes, as the page uses it.
TEST(DemoMesh, StartsLockedAndAnswersEveryControlOfThePageOnceUnlocked)
{
    TestHost host;
    // Before unlocking, the demo reports itself unauthorized. It lists no nodes and refuses writes
    // with 403, but health answers.
    auto auth = host.get_json("/api/mesh/auth-status");
    EXPECT_EQ(auth["authorized"], false);
    EXPECT_EQ(auth["account"], "fennaworks");
    auto locked = host.get_json("/api/mesh/nodes");
    EXPECT_EQ(locked["available"], false);
    EXPECT_EQ(locked["nodes"], nlohmann::json::array());
    EXPECT_EQ(host.call("POST", "/api/mesh/nodes/1/rename", R"({"name": "x"})").status, 403);

    auto health = host.get_json("/api/mesh/health");
    EXPECT_EQ(health["available"], true);
    EXPECT_EQ(health["url"], "https://mesh.fennaworks.net");
    EXPECT_EQ(health["endpoint"], "on-prem");

    // Unlocking goes through a route that takes no body and returns the new auth state.
    EXPECT_EQ(nlohmann::json::parse(host.call("POST", "/api/mesh/unlock-1password").body)["authorized"], true);
    auto nodes = host.get_json("/api/mesh/nodes");
    ASSERT_EQ(nodes["available"], true);
    ASSERT_EQ(nodes["nodes"].size(), 6u);
    EXPECT_EQ(nodes["nodes"][0]["name"], "ambrel-host");
    // The demo's times follow the host clock: an online node was seen now, and node 3 was seen
    // 7300 s earlier. The first key expires 70 × 3600 = 252000 s after now.
    EXPECT_EQ(nodes["nodes"][0]["last_seen"], rfc3339(host.now)); // online: seen now
    EXPECT_EQ(nodes["nodes"][3]["last_seen"], rfc3339(host.now - 7300));
    EXPECT_EQ(nodes["nodes"][4]["tags"], nlohmann::json { "tag:mesh-cts" });

    auto keys = host.get_json("/api/mesh/preauthkeys");
    ASSERT_EQ(keys["keys"].size(), 2u);
    EXPECT_EQ(keys["keys"][0]["expiration"], rfc3339(host.now + 70 * 3600));
    EXPECT_TRUE(keys["keys"][1]["expiration"].is_null());

    // An expiration of 0 hours means the key never expires, so the answer has no expiration field.
    auto made = nlohmann::json::parse(host.call("POST", "/api/mesh/preauthkeys", R"({"user_id": 2, "expiration_hours": 0, "reusable": true})").body);
    EXPECT_EQ(made["user"], "edda");
    EXPECT_FALSE(made.contains("expiration"));
    EXPECT_EQ(made["reusable"], true);
    EXPECT_EQ(made["ephemeral"], false);
    std::string key = made["key"];
    // The demo's answer includes a full install command with the checksum step, built with the
    // same function the rule test checks.
    EXPECT_EQ(made["install_cmd"], install_command("https://mesh.fennaworks.net", key,
                                       { "https://mesh.fennaworks.net/client/install.sh", "3f1d9a0c5b7e2846d1f0a9c3e5b7d2184a6c0e9f1b3d5a7c2e4f6a8b0c1d3e5f" }));
    EXPECT_NE(made["install_cmd"].get<std::string>().find("sha256sum -c"), std::string::npos);
    // The new key raises the list from 2 to 3. Expiring it returns 204 and brings the list back to
    // 2.
    EXPECT_EQ(host.get_json("/api/mesh/preauthkeys")["keys"].size(), 3u);
    EXPECT_EQ(host.call("POST", "/api/mesh/preauthkeys/expire", nlohmann::json { { "user_id", 2 }, { "key", key } }.dump()).status, 204);
    EXPECT_EQ(host.get_json("/api/mesh/preauthkeys")["keys"].size(), 2u);

    auto renamed = host.call("POST", "/api/mesh/nodes/3/rename", R"({"name": "edda-laptop"})");
    EXPECT_EQ(renamed.status, 200);
    EXPECT_EQ(nlohmann::json::parse(renamed.body)["name"], "edda-laptop");
    // Renaming to a name another peer already has is a 409 with a plain-text reason.
    auto taken = host.call("POST", "/api/mesh/nodes/3/rename", R"({"name": "lighthouse"})");
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.body, "a peer named lighthouse is already on the mesh");
    // A second delete of the same peer finds nothing, so it returns 404, and the node count drops
    // only once, from 6 to 5.
    EXPECT_EQ(host.call("DELETE", "/api/mesh/nodes/6").status, 204);
    EXPECT_EQ(host.call("DELETE", "/api/mesh/nodes/6").status, 404);
    EXPECT_EQ(host.get_json("/api/mesh/nodes")["nodes"].size(), 5u);
    EXPECT_EQ(host.get_json("/api/mesh/users")["users"].size(), 3u);
    EXPECT_EQ(host.get_json("/api/mesh/dns")["derp"]["regions"], (nlohmann::json { "ams", "fra", "nyc" }));
}

TEST(DemoMesh, KeepsItsStateAcrossRestartsButNotTheUnlock)
{
    TempDir dir;
    // Both stores use the same file, and the clock moves one day between them. The rename must
    // come back from the file, while the unlock does not.
    long long now = 1'800'000'000;
    {
        SandboxStore store(dir / "mesh.json", mesh_seed());
        auto mesh = make_demo_mesh(store, [&] { return now; });
        mesh->unlock();
        ASSERT_TRUE(mesh->rename_node("5", "nas-02"));
    }
    now += 86400;
    SandboxStore store(dir / "mesh.json", mesh_seed());
    auto mesh = make_demo_mesh(store, [&] { return now; });
    EXPECT_FALSE(mesh->auth().authorized);
    mesh->unlock();
    auto nodes = mesh->nodes();
    ASSERT_TRUE(nodes);
    EXPECT_EQ((*nodes)[4].name, "nas-02");
    // The seed's ages became times on the first start; the second keeps them.
    EXPECT_EQ((*nodes)[3].last_seen, rfc3339(1'800'000'000 - 7300));
}

TEST(MeshRoutes, WritesRefuseBadBodiesWithOneLine)
{
    TestHost host;
    // Unlocking first makes sure the 400s come from body checks and not from the lock.
    host.call("POST", "/api/mesh/unlock-1password");
    struct Case {
        std::string method, path, body, answer;
    };
    // Each case breaks exactly one rule. Missing and wrong-typed fields get their own messages,
    // and ".." in the path is refused as a bad peer id. A non-object body and out-of-range or
    // fractional expiration hours are refused as well, and a missing key gets the same message as
    // a malformed one.
    const Case cases[] = {
        { "POST", "/api/mesh/nodes/1/rename", R"({})", "name is required" },
        { "POST", "/api/mesh/nodes/1/rename", R"({"name": 5})", "name must be a string" },
        { "POST", "/api/mesh/nodes/1/rename", R"({"name": "Bad Name"})", "name must be 1 to 63 lower-case letters, digits or dashes, not starting or ending with a dash" },
        { "POST", "/api/mesh/nodes/1x/rename", R"({"name": "ok"})", "a peer id is a number" },
        { "DELETE", "/api/mesh/nodes/..", "", "a peer id is a number" },
        { "POST", "/api/mesh/preauthkeys", R"({"expiration_hours": 1})", "user_id must be a positive whole number" },
        { "POST", "/api/mesh/preauthkeys", R"({"user_id": "1"})", "user_id must be a whole number" },
        { "POST", "/api/mesh/preauthkeys", R"({"user_id": 0})", "user_id must be a positive whole number" },
        { "POST", "/api/mesh/preauthkeys", R"({"user_id": 1, "expiration_hours": -1})", "expiration_hours must be between 0 (never) and 8760" },
        { "POST", "/api/mesh/preauthkeys", R"({"user_id": 1, "expiration_hours": 1.5})", "expiration_hours must be a whole number" },
        { "POST", "/api/mesh/preauthkeys", R"({"user_id": 1, "reusable": "yes"})", "reusable must be true or false" },
        { "POST", "/api/mesh/preauthkeys", R"([1])", "request body must be a JSON object" },
        { "POST", "/api/mesh/preauthkeys/expire", R"({"user_id": 1})", "key must be a pre-auth key: 1 to 200 letters, digits, dashes or underscores" },
        { "POST", "/api/mesh/preauthkeys/expire", R"({"user_id": 1, "key": "a b"})", "key must be a pre-auth key: 1 to 200 letters, digits, dashes or underscores" },
    };
    for (auto& c : cases) {
        Response r = host.call(c.method, c.path, c.body);
        EXPECT_EQ(r.status, 400) << c.path << " " << c.body;
        EXPECT_EQ(r.body, c.answer) << c.path << " " << c.body;
        // Every refusal is one line with no newline, ready to show as is.
        EXPECT_EQ(r.body.find('\n'), std::string::npos);
    }
    // Only the body is checked here, not the status.
    EXPECT_EQ(host.call("POST", "/api/mesh/preauthkeys", R"({"user_id": 99})").body, "no mesh user with id 99");
}

// The real client against a small control server of the tests' own.
class ControlServerClient : public ::testing::Test {
protected:
    // This is the key the fake runner prints, and the key FakeControlServer expects unless a test
    // gives it another.
    static constexpr const char* kAdminKey = "mesh-admin-9f1c";

    // The password-manager runner is faked: it records each argv in runs and ends as `tool` says,
    // with exit code 0 and the admin key as output. The client gets a 1500 ms timeout and a clock
    // fixed at 1800000000.
    std::unique_ptr<MeshProvider> client(std::string url, std::string key_ref = "op://Infra/Mesh/credential", ProgramEnd tool = ProgramEnd::Exited)
    {
        auto cli = std::make_shared<PasswordManagerCli>(PasswordManagerConfig { "op", "fenna", "Vellmoor", std::chrono::milliseconds(1000) },
            [this, tool](const ProgramRun& run) {
                runs.push_back(run.argv);
                ProgramOutcome o;
                o.end = tool;
                o.exit_code = 0;
                o.out = kAdminKey;
                return o;
            });
        MeshConfig config { std::move(url), "on-prem", std::move(key_ref), nlohmann::json::object(), std::chrono::milliseconds(1500) };
        return make_control_server_mesh(config, cli, curl_control_server_transport, [] { return 1'800'000'000LL; });
    }

    // The argv of every tool run, in order, so a test can check that unlocking ran the tool once
    // and how.
    std::vector<std::vector<std::string>> runs;
};

TEST_F(ControlServerClient, UnlocksWithTheToolAndReadsTheServersShapes)
{
    FakeControlServer server(kAdminKey);
    auto mesh = client(server.url());
    EXPECT_TRUE(mesh->health().available);
    EXPECT_FALSE(mesh->auth().authorized);
    // While locked, a node read fails with the locked status without contacting the server, so the
    // health check is the only request recorded.
    EXPECT_EQ(mesh->nodes().error().status, kMeshLockedStatus);
    EXPECT_TRUE(server.requests().size() == 1); // only the health check went out without the key

    UnlockOutcome u = mesh->unlock();
    EXPECT_TRUE(u.authorized) << u.reason;
    ASSERT_EQ(runs.size(), 1u);
    // Unlocking reads the reference once through the tool, with --no-newline and the configured
    // account, and that account becomes the auth state's account.
    EXPECT_EQ(runs[0], (std::vector<std::string> { "op", "read", "--no-newline", "op://Infra/Mesh/credential", "--account", "fenna" }));
    EXPECT_TRUE(mesh->auth().authorized);
    EXPECT_EQ(mesh->auth().account, "fenna");

    auto nodes = mesh->nodes();
    ASSERT_TRUE(nodes) << nodes.error().message;
    ASSERT_EQ(nodes->size(), 2u);
    const MeshNode& host = (*nodes)[0];
    EXPECT_EQ(host.id, "1");
    // The shown name is givenName, and the mixed address list is split into IPv4 and IPv6. The
    // tags are the node's validTags, and the creation time is kept as the server's text.
    EXPECT_EQ(host.name, "ambrel-host");
    EXPECT_TRUE(host.online);
    EXPECT_EQ(host.user, "ops");
    EXPECT_EQ(host.user_email, "ops@example.net");
    EXPECT_EQ(host.ipv4, "100.64.0.1");
    EXPECT_EQ(host.ipv6, "fd7a:115c:a1e0::1");
    EXPECT_EQ(host.created_at, "2025-02-03T04:05:06.789Z");
    EXPECT_EQ(host.tags, (std::vector<std::string> { "tag:mesh-vms", "tag:server" }));
    EXPECT_EQ((*nodes)[1].name, "phone"); // no given name: the machine's own
    EXPECT_EQ((*nodes)[1].last_seen, "");  // never seen

    auto users = mesh->users();
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 2u);
    EXPECT_EQ((*users)[0].id, 1);
    EXPECT_EQ((*users)[0].email, "ops@example.net");

    // Used and expired keys are no invitations.
    auto keys = mesh->preauth_keys();
    ASSERT_TRUE(keys) << keys.error().message;
    // Of the four seeded keys, the used one and the one that expired in 2001 (before the 2027
    // clock) are dropped, leaving keys 1 and 4. Key 4 has no expiration.
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_EQ((*keys)[0].key, "aaaa1111");
    EXPECT_EQ((*keys)[0].user, "ops");
    EXPECT_EQ((*keys)[0].user_id, 1);
    EXPECT_EQ((*keys)[1].key, "dddd4444");
    EXPECT_FALSE((*keys)[1].expiration);

    // The request has fields for user 2 and 24 hours, not reusable, ephemeral. Its expiration is
    // 1800000000 + 86400, sent as 2027-01-16T08:00:00Z, with the user id as the string "2".
    auto made = mesh->create_preauth_key({ 2, 24, false, true });
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->user, "edda");
    EXPECT_EQ(made->expiration, rfc3339(1'800'000'000 + 24 * 3600));
    auto sent = nlohmann::json::parse(server.requests().back().body);
    EXPECT_EQ(sent["user"], "2");
    EXPECT_EQ(sent["ephemeral"], true);
    EXPECT_EQ(sent["expiration"], "2027-01-16T08:00:00Z");
    // With 0 hours, no expiration is sent at all.
    auto never = mesh->create_preauth_key({ 1, 0, true, false });
    ASSERT_TRUE(never);
    EXPECT_FALSE(nlohmann::json::parse(server.requests().back().body).contains("expiration"));
    ASSERT_TRUE(mesh->expire_preauth_key(2, made->key));
    // The expired key now dates from 2000 and is hidden, leaving keys 1 and 4 plus the
    // never-expiring key: 3 in all.
    EXPECT_EQ(mesh->preauth_keys()->size(), 3u);

    auto renamed = mesh->rename_node("7", "edda-phone");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, "edda-phone");
    EXPECT_EQ(server.requests().back().path, "/api/v1/node/7/rename/edda-phone");
    EXPECT_EQ(server.requests().back().method, "POST");
    ASSERT_TRUE(mesh->delete_node("7"));
    EXPECT_EQ(mesh->nodes()->size(), 1u);
    // Every request except the health check carried the admin key.
    for (auto& r : server.requests()) {
        if (r.path != "/health") {
            EXPECT_NE(r.head.find("Authorization: Bearer mesh-admin-9f1c"), std::string::npos) << r.path;
        }
    }
}

TEST_F(ControlServerClient, PassesTheServersRefusalsOn)
{
    FakeControlServer server(kAdminKey);
    auto mesh = client(server.url());
    mesh->unlock();
    // A refusal keeps the server's status and its "message" text.
    auto missing = mesh->delete_node("99");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status, 404);
    EXPECT_EQ(missing.error().message, "node not found");
    auto no_user = mesh->create_preauth_key({ 5, 1, false, false });
    EXPECT_EQ(no_user.error().message, "user not found");
    auto no_key = mesh->expire_preauth_key(1, "zzzz");
    EXPECT_EQ(no_key.error().message, "AuthKey not found");
}

TEST_F(ControlServerClient, ARefusedKeyIsForgottenSoThePageAsksAgain)
{
    // The tool still returns kAdminKey, so unlocking succeeds locally. The server's 401 on the
    // first read then turns into the locked status and clears the authorization.
    FakeControlServer server("another-key");
    auto mesh = client(server.url());
    ASSERT_TRUE(mesh->unlock().authorized);
    auto refused = mesh->nodes();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, kMeshLockedStatus);
    EXPECT_EQ(refused.error().message, "the control server refused the admin key (401); authorize 1Password again");
    EXPECT_FALSE(mesh->auth().authorized);
}

TEST_F(ControlServerClient, UnlockSaysWhyNot)
{
    struct Case {
        std::string url, ref;
        ProgramEnd tool;
        std::string reason;
    };
    // Each case fails before any key is used: the tool is not installed or times out, or no key
    // reference or server URL is configured. Each gives its own reason and leaves the mesh locked.
    const Case cases[] = {
        { "http://127.0.0.1:9", "op://a/b/c", ProgramEnd::NotInstalled, "the 1Password CLI (op) is not installed on this host" },
        { "http://127.0.0.1:9", "op://a/b/c", ProgramEnd::TimedOut, "1Password did not answer in time (was the request approved in the 1Password app?)" },
        { "http://127.0.0.1:9", "", ProgramEnd::Exited, "no admin key reference is configured (mesh.admin_key_ref in the host API's config file)" },
        { "", "op://a/b/c", ProgramEnd::Exited, "no mesh control server is configured (mesh.url in the host API's config file)" },
    };
    for (auto& c : cases) {
        auto mesh = client(c.url, c.ref, c.tool);
        UnlockOutcome u = mesh->unlock();
        EXPECT_FALSE(u.authorized);
        EXPECT_EQ(u.reason, c.reason);
        EXPECT_FALSE(mesh->auth().authorized);
    }
}

// A port nobody listens on: bound, then closed.
std::string closed_port_url()
{
    // Binding to port 0 on loopback lets the kernel choose a free port. getsockname reads the port
    // back, and closing the socket leaves no listener, so connecting there is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// The page's "unavailable" states: health false, and the node read failing
// with a reason the unreachable card shows.
TEST_F(ControlServerClient, AControlServerThatIsDownOrSilentIsUnavailable)
{
    std::string down = closed_port_url();
    testing::FixtureHttpServer silent;
    // This server accepts connections but never answers, so requests can only end by the client's
    // timeout.
    silent.on_any([](auto& c, auto&) { c.hold(); });

    for (const std::string& url : { down, silent.url("") }) {
        auto mesh = client(url);
        EXPECT_FALSE(mesh->health().available) << url;
        EXPECT_EQ(mesh->health().url, url);
        // Unlocking needs only the tool, not the server, so it succeeds for both URLs.
        ASSERT_TRUE(mesh->unlock().authorized);

        // The routes are built over this client alone, so the 502 comes from this client's
        // failure.
        TestHost host;
        host.services->mesh = mesh.get();
        Router router;
        register_mesh_routes(router, *host.services);
        Request r;
        r.method = "GET";
        r.target = "/api/mesh/nodes";
        auto answer = router.dispatch(r);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 502);
        EXPECT_EQ(answer->body.rfind("cannot reach " + url.substr(7) + ": ", 0), 0u) << answer->body;
        EXPECT_EQ(answer->body.find('\n'), std::string::npos);
        // A server that is away is no reason to drop the key.
        EXPECT_TRUE(mesh->auth().authorized);
    }
}

}
}
