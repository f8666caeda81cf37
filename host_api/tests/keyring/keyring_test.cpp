// The credentials against a real keyring: gnome-keyring-daemon on a private
// session bus that this program starts for itself (it runs itself again
// under dbus-run-session), with a throw-away home, so the machine's own
// keyrings are never touched. The 1Password side is the fake tool built
// beside this program.
#include "http_client.h"
#include "mesh_fixture.h"
#include "routes/routes.h"
#include "secrets/keyring_backend.h"
#include "secrets/password_manager_backend.h"
#include "secrets/secret_store.h"
#include "test_host.h"
#include "test_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

extern char** environ;

namespace vellmoor::host_api {
namespace {

using namespace testing;

constexpr const char* kBusMarker = "VELLMOOR_PRIVATE_BUS";

// The throw-away home and the keyring daemon in it, for the whole program.
class KeyringDaemon {
public:
    static KeyringDaemon& get()
    {
        static KeyringDaemon daemon;
        return daemon;
    }

    // Empty when the daemon is up, else why the suite cannot run here.
    const std::string& problem() const { return m_problem; }
    const std::filesystem::path& home() const { return m_home.path(); }

    ~KeyringDaemon()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

private:
    KeyringDaemon()
    {
        if (!std::getenv(kBusMarker)) {
            m_problem = "dbus-run-session is not installed (package dbus-daemon)";
            return;
        }
        for (auto [name, sub] : { std::pair { "HOME", "" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" },
                 { "XDG_CONFIG_HOME", "config" }, { "XDG_RUNTIME_DIR", "run" } }) {
            auto path = m_home.path() / sub;
            std::filesystem::create_directories(path);
            ::chmod(path.c_str(), 0700);
            ::setenv(name, path.c_str(), 1);
        }
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            m_problem = "cannot make a pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        auto log = (m_home.path() / "daemon.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<std::string> argv { "gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock" };
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        if (rc != 0) {
            m_pid = -1;
            m_problem = "gnome-keyring-daemon is not installed (package gnome-keyring)";
            ::close(in[1]);
            return;
        }
        // The login keyring's password; the daemon creates the keyring and
        // unlocks it with this.
        (void)!::write(in[1], "test-password", 13);
        ::close(in[1]);
        // It says nothing when it is up: the service's name on the bus is
        // what to wait for.
        auto waited = run_command({ "gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.secrets" });
        if (waited.exit_code != 0) {
            std::ifstream in_log(log);
            m_problem = "gnome-keyring-daemon did not come up on the bus: " + waited.output
                + std::string(std::istreambuf_iterator<char>(in_log), {});
            return;
        }
        auto owner = run_command({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets" });
        if (owner.output.find("boolean true") == std::string::npos)
            m_problem = "the keyring daemon is not on the bus: " + owner.output;
    }

    TempDir m_home;
    pid_t m_pid = -1;
    std::string m_problem;
};

class Keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KeyringDaemon::get().problem().empty())
            GTEST_SKIP() << KeyringDaemon::get().problem();
    }
};

TEST_F(Keyring, KeepsSecretsExactlyAndFindsThemByScopeAndName)
{
    auto keyring = make_keyring_backend();
    BackendState state = keyring->state();
    EXPECT_TRUE(state.installed);
    ASSERT_TRUE(state.ready);

    SecretScope credentials = credential_scope();
    SecretScope tokens { "cloud-token", "vellmoor-cloud-token" };
    const std::string odd = "  blanks, ünïcode ☃, \"quotes\" and\nlines  ";
    ASSERT_TRUE(keyring->store(credentials, "exact", Secret(odd), "kept as typed"));
    ASSERT_TRUE(keyring->store(credentials, "long", Secret(std::string(kSecretMaxBytes, 'z')), ""));
    ASSERT_TRUE(keyring->store(tokens, "exact", Secret("a token"), ""));

    EXPECT_EQ((*keyring->read(credentials, "exact"))->reveal(), odd);
    EXPECT_EQ((*keyring->read(credentials, "long"))->reveal().size(), kSecretMaxBytes);
    EXPECT_EQ((*keyring->read(tokens, "exact"))->reveal(), "a token");
    EXPECT_FALSE(*keyring->read(credentials, "missing"));
    EXPECT_EQ(*keyring->names(credentials), (std::vector<std::string> { "exact", "long" }));

    // Replaced with other notes: one item, the new value.
    ASSERT_TRUE(keyring->store(credentials, "exact", Secret("second"), "other notes"));
    EXPECT_EQ((*keyring->read(credentials, "exact"))->reveal(), "second");
    EXPECT_TRUE(*keyring->remove(credentials, "exact"));
    EXPECT_FALSE(*keyring->read(credentials, "exact")); // no older copy left behind
    EXPECT_FALSE(*keyring->remove(credentials, "exact"));
    EXPECT_TRUE(*keyring->remove(credentials, "long"));
    EXPECT_TRUE(*keyring->remove(tokens, "exact"));
    EXPECT_TRUE(keyring->names(credentials)->empty());
}

// The fake 1Password tool, signed in, with its vault in a folder of its own.
class FakePasswordManager {
public:
    FakePasswordManager()
    {
        std::filesystem::create_directories(vault.path() / "refs");
        std::ofstream(vault.path() / "signed-in");
        ::setenv("FAKE_OP_DIR", vault.path().c_str(), 1);
    }
    void set_ref(const std::string& ref, const std::string& value)
    {
        std::string name = ref;
        for (char& c : name)
            if (c == '/')
                c = '_';
        std::ofstream(vault.path() / "refs" / name) << value;
    }
    std::string calls() const
    {
        std::ifstream in(vault.path() / "calls.log");
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }
    TempDir vault;
};

TEST_F(Keyring, TheCredentialRoutesStoreInBothPlacesAndAnswerOnlyNames)
{
    FakePasswordManager op;
    TestHost host;
    auto cli = std::make_shared<PasswordManagerCli>(PasswordManagerConfig { FAKE_OP_BINARY, "fenna", "Vellmoor", std::chrono::milliseconds(10'000) });
    SecretStore store(make_keyring_backend(), make_password_manager_backend(cli));
    host.services->secrets = &store;
    Router router;
    register_credential_routes(router, *host.services);
    auto call = [&](const std::string& method, const std::string& target, const std::string& body = {}) {
        Request r;
        r.method = method;
        r.target = target;
        r.body = body;
        return *router.dispatch(r);
    };

    auto status = nlohmann::json::parse(call("GET", "/api/credentials/status").body);
    EXPECT_EQ(status, nlohmann::json::parse(R"({"gnome_keyring": true,
        "onepassword": {"installed": true, "signed_in": true, "account": "fenna", "vault": "Vellmoor"}})"));

    const std::string secret = "kr-s3cret-7c1e";
    Response added = call("POST", "/api/credentials", R"({"name": "qemu-console-tollhaven", "secret": ")" + secret + R"(", "notes": "n"})");
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(nlohmann::json::parse(added.body)["results"], nlohmann::json::parse(R"({"gnome": "stored", "op": "stored"})"));
    EXPECT_EQ(nlohmann::json::parse(call("GET", "/api/credentials").body),
        nlohmann::json::parse(R"([{"name": "qemu-console-tollhaven", "gnome": true, "op": true}])"));
    EXPECT_EQ(store.read(credential_scope(), "qemu-console-tollhaven")->reveal(), secret);
    EXPECT_EQ(op.calls().find(secret), std::string::npos) << op.calls();

    EXPECT_EQ(call("DELETE", "/api/credentials/qemu-console-tollhaven").status, 204);
    EXPECT_EQ(call("GET", "/api/credentials").body, "[]");

    // Signed out: the keyring alone.
    std::filesystem::remove(op.vault.path() / "signed-in");
    auto alone = nlohmann::json::parse(call("POST", "/api/credentials", R"({"name": "solo", "secret": "x"})").body);
    EXPECT_EQ(alone["results"], nlohmann::json::parse(R"({"gnome": "stored", "op": "not available"})"));
    EXPECT_EQ(nlohmann::json::parse(call("GET", "/api/credentials/status").body)["onepassword"]["signed_in"], false);
    EXPECT_EQ(call("DELETE", "/api/credentials/solo").status, 204);
}

// Everything under a folder, as one text.
std::string every_file(const std::filesystem::path& root)
{
    std::string all;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            all += e.path().string() + ":\n" + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
        }
    return all;
}

// The program for real (libvirt's test driver, the keyring, the fake tool,
// a control server of the test's own) and in the demo, through every
// endpoint that sees a secret; then no log line, answer or file of the state
// folder (nor the config folder) holds one.
TEST_F(Keyring, NoSecretReachesALogAnAnswerOrAFileAfterAFullRun)
{
    const std::string credential = "leak-canary-credential-5d2b";
    const std::string admin_key = "leak-canary-admin-key-93fa";
    const std::string camera_password = "leak-canary-camera-41c7";
    FakePasswordManager op;
    op.set_ref("op://Infra/Mesh/credential", admin_key);
    FakeControlServer control(admin_key);

    auto fake_op_dir = std::filesystem::path(FAKE_OP_BINARY).parent_path();
    std::string path = fake_op_dir.string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    auto config_dir = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "vellmoor";
    std::filesystem::create_directories(config_dir);
    std::ofstream(config_dir / "host-api.json") << nlohmann::json {
        { "mesh", { { "url", control.url() }, { "endpoint", "on-prem" }, { "admin_key_ref", "op://Infra/Mesh/credential" } } },
        { "onepassword", { { "vault", "Vellmoor" } } },
    }.dump();

    for (bool demo : { false, true }) {
        SCOPED_TRACE(demo ? "demo" : "real");
        TempDir state;
        TempDir logs;
        std::vector<std::string> argv { HOST_API_BINARY, "--listen", "127.0.0.1:0", "--state-dir", state.path().string() };
        if (demo)
            argv.push_back("--demo");
        else
            argv.insert(argv.end(), { "--libvirt-uri", "test:///default" });
        Process program(argv, logs / "stderr.log");
        std::string first = program.first_line();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(first, m, std::regex(R"(127\.0\.0\.1:(\d+) )"))) << first;
        auto port = static_cast<unsigned short>(std::stoi(m[1]));

        std::string answers;
        auto send = [&](const std::string& method, const std::string& target, const std::string& body = {}) {
            HttpReply r = post_json(port, target, body, method);
            answers += method + " " + target + " -> " + std::to_string(r.status) + ": " + r.body + "\n";
            return r;
        };
        auto json = [](const HttpReply& r) { return nlohmann::json::parse(r.body, nullptr, false); };

        EXPECT_EQ(json(send("POST", "/api/mesh/unlock-1password"))["authorized"], true) << answers;
        EXPECT_EQ(json(send("GET", "/api/mesh/auth-status"))["authorized"], true);
        EXPECT_EQ(json(send("GET", "/api/mesh/nodes"))["available"], true) << answers;
        send("GET", "/api/mesh/users");
        send("GET", "/api/mesh/preauthkeys");
        send("POST", "/api/mesh/preauthkeys", R"({"user_id": 1, "expiration_hours": 1})");
        send("GET", "/api/mesh/health");
        send("GET", "/api/credentials/status");
        auto added = send("POST", "/api/credentials", R"({"name": "canary", "secret": ")" + credential + R"(", "notes": "leak check"})");
        EXPECT_EQ(added.status, 200) << added.body;
        send("GET", "/api/credentials");
        // Refused bodies that carry the secret are not quoted back.
        EXPECT_EQ(send("POST", "/api/credentials", R"({"name": "bad name", "secret": ")" + credential + R"("})").status, 400);
        EXPECT_EQ(send("POST", "/api/credentials", R"({"name": "x", "secret": ")" + credential + R"(", )").status, 400);
        EXPECT_EQ(send("POST", "/api/credentials", R"({"name": ")" + credential + R"(/", "secret": "y"})").status, 400);
        EXPECT_EQ(send("DELETE", "/api/credentials/canary").status, 204);
        EXPECT_EQ(send("POST", "/api/host/memory-policy", R"({"total_vm_cap_mb": 30720, "host_reserve_mb": 4096, "enforcement": "warn"})").status, 200);
        EXPECT_EQ(send("POST", "/api/credentials", R"({"name": "kept", "secret": ")" + credential + R"("})").status, 200);

        // A camera's login, typed in its fields or inside its URL, and a
        // refused add that carries it.
        auto camera = send("POST", "/api/security/cameras/add",
            R"({"type": "rtsp", "name": "Porch", "url": "rtsp://10.0.0.7:554/s", "username": "admin", "password": ")" + camera_password + R"("})");
        EXPECT_EQ(camera.status, 200) << camera.body;
        EXPECT_EQ(send("POST", "/api/security/cameras/add", R"({"type": "onvif", "name": "Dome", "url": "http://admin:)" + camera_password + R"(@10.0.0.8:8000"})").status, 200);
        EXPECT_EQ(send("POST", "/api/security/cameras/add", R"({"type": "rtsp", "name": "x", "url": "http://h", "password": ")" + camera_password + R"("})").status, 400);
        send("GET", "/api/security/cameras");
        EXPECT_EQ(send("DELETE", "/api/security/cameras/" + json(camera).value("id", "none")).status, 204);

        // The memory policy sits where the Settings page says, on a real host.
        auto prefs = demo ? state / "prefs.json" : config_dir / "prefs.json";
        EXPECT_TRUE(std::filesystem::exists(prefs));
        EXPECT_EQ(std::filesystem::exists(state / "prefs.json"), demo);

        EXPECT_EQ(program.stop(SIGTERM, std::chrono::seconds(10)), 0);
        std::ifstream err(logs / "stderr.log");
        std::string said = first + program.rest_of_stdout() + std::string(std::istreambuf_iterator<char>(err), {});
        std::string files = every_file(state.path()) + every_file(config_dir);
        for (const std::string& secret : { credential, admin_key, camera_password }) {
            EXPECT_EQ(said.find(secret), std::string::npos) << said;
            EXPECT_EQ(answers.find(secret), std::string::npos) << answers;
            EXPECT_EQ(files.find(secret), std::string::npos) << files;
        }
        // The secret did reach the places meant for it.
        if (!demo) {
            EXPECT_NE(every_file(op.vault.path()).find(credential), std::string::npos);
        }
    }
}

}
}

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
    if (!listing && !std::getenv(vellmoor::host_api::kBusMarker)) {
        // Again, on a bus of its own that ends with it.
        ::setenv(vellmoor::host_api::kBusMarker, "1", 1);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<char*> args { const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), self.data() };
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::unsetenv(vellmoor::host_api::kBusMarker); // not installed: the tests say so and skip
    }
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    return result;
}
