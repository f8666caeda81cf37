/*
 * Checks the secret-handling pieces from the bottom up. It starts with the Secret type and the
 * scrub helper, then the child-process runner, then SecretStore over two in-memory FakeBackend
 * instances, then the password manager CLI wrapper and backend over a recording runner, and ends
 * with the credential HTTP routes on a TestHost. Across these layers the tests check two things:
 * where each value ends up, and that a secret's text never shows up in argv, responses, messages
 * or saved state.
 */
#include "host/process.h"
#include "secrets/password_manager_backend.h"
#include "secrets/password_manager_cli.h"
#include "secrets/secret_store.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <map>

namespace vellmoor::host_api {
namespace {

using testing::TestHost;

TEST(Secret, IsWipedWhenMovedAndBlankedInMessages)
{
    // Moving a Secret must leave the source empty, so a moved-from object cannot still reveal the
    // value; clone gives an independent copy with the same text.
    Secret a("hunter2");
    Secret b(std::move(a));
    EXPECT_TRUE(a.empty()); // NOLINT: the moved-from secret is checked on purpose
    EXPECT_EQ(b.reveal(), "hunter2");
    EXPECT_EQ(b.clone().reveal(), "hunter2");

    struct Case {
        std::string secret, text, scrubbed;
    };
    // Each match is replaced left to right and the replacement is not scanned again. For example,
    // "aa" in "aaa" matches once at the start, leaving "***a", and "*" in "a*b" gives "a***b"
    // rather than looping. An empty secret leaves the text as it is.
    const Case cases[] = {
        { "hunter2", "bad value hunter2 at hunter2", "bad value *** at ***" },
        { "hunter2", "nothing here", "nothing here" },
        { "", "empty secret leaves text", "empty secret leaves text" },
        { "*", "a*b", "a***b" },
        { "aa", "aaa", "***a" },
    };
    for (auto& c : cases)
        EXPECT_EQ(scrub(c.text, Secret(c.secret)), c.scrubbed) << c.text;
}

TEST(ProgramRun, KeepsTheStreamsApartAndKnowsWhyARunEnded)
{
    // The shell copies stdin to stdout with cat, writes to stderr and exits 3, so this one run
    // checks that input is delivered, that the two output streams are kept apart and that a
    // non-zero exit is not a success.
    ProgramOutcome fed = run_program({ { "sh", "-c", "cat; echo oops >&2; exit 3" }, "from stdin", std::chrono::milliseconds(5000) });
    EXPECT_EQ(fed.end, ProgramEnd::Exited);
    EXPECT_EQ(fed.exit_code, 3);
    EXPECT_EQ(fed.out, "from stdin");
    EXPECT_EQ(fed.err, "oops\n");
    EXPECT_FALSE(fed.succeeded());

    // A program name that cannot be found must be reported as NotInstalled, not as an ordinary
    // exit, and a 30 s sleep under a 200 ms limit must end as TimedOut.
    EXPECT_EQ(run_program({ { "vellmoor-no-such-program" }, {}, std::chrono::milliseconds(1000) }).end, ProgramEnd::NotInstalled);
    EXPECT_EQ(run_program({ { "sleep", "30" }, {}, std::chrono::milliseconds(200) }).end, ProgramEnd::TimedOut);
    // A program that leaves a helper holding its output ends when it ends.
    ProgramOutcome left = run_program({ { "sh", "-c", "sleep 30 & echo done" }, {}, std::chrono::milliseconds(10'000) });
    EXPECT_EQ(left.end, ProgramEnd::Exited);
    EXPECT_EQ(left.out, "done\n");
    // A program that never reads its input does not stop the run.
    std::string big(1 << 20, 'x');
    // The input is 1 MiB and true never reads it, so writing the input must not block the run or
    // turn it into a failure.
    EXPECT_TRUE(run_program({ { "true" }, big, std::chrono::milliseconds(5000) }).succeeded());
}

// A backend whose answers a test sets.
class FakeBackend final : public SecretBackend {
public:
    // Both backends start ready; the tests change readiness and failures through these public
    // fields.
    BackendState held_state { true, true, {}, {} };
    // When this is not empty, store fails with exactly this text, which lets a test make one
    // backend fail on purpose.
    std::string store_error;
    // Keys are "<scope id>/<name>". The std::map keeps them sorted, so names() returns names in
    // order within a scope.
    std::map<std::string, std::string> values;

    BackendState state() override { return held_state; }
    // Only keys under this scope's "id/" prefix are returned, with the prefix removed. This is how
    // separate scopes that use the same name are kept apart.
    SecretResult<std::vector<std::string>> names(const SecretScope& scope) override
    {
        std::vector<std::string> out;
        for (auto& [key, value] : values)
            if (key.starts_with(scope.id + "/"))
                out.push_back(key.substr(scope.id.size() + 1));
        return out;
    }
    SecretResult<void> store(const SecretScope& scope, std::string_view name, const Secret& secret, std::string_view) override
    {
        if (!store_error.empty())
            return std::unexpected(store_error);
        values[scope.id + "/" + std::string(name)] = std::string(secret.reveal());
        return {};
    }
    // A missing name returns an empty optional, not an error, so the store above must turn that
    // absence into its own 404.
    SecretResult<std::optional<Secret>> read(const SecretScope& scope, std::string_view name) override
    {
        auto it = values.find(scope.id + "/" + std::string(name));
        if (it == values.end())
            return std::optional<Secret> {};
        return std::optional<Secret>(Secret(it->second));
    }
    // Returns whether an entry was actually erased, so a second remove of the same name returns
    // false.
    SecretResult<bool> remove(const SecretScope& scope, std::string_view name) override
    {
        return values.erase(scope.id + "/" + std::string(name)) > 0;
    }
};

TEST(SecretStore, StoresWhereItCanAndSaysWhatHappenedInEachPlace)
{
    struct Case {
        const char* what;
        bool keyring_ready, op_ready;
        std::string keyring_error, op_error;
        // 503 means no backend was ready. 502 means the ready backends all failed. 200 means at
        // least one of them stored the secret.
        int status; // 200: stored somewhere
        std::string keyring, op, message;
    };
    // Each case sets readiness and store errors for the two backends. In the last case the
    // keyring's error text quotes the secret, and the store's message must show it scrubbed to
    // ***.
    const Case cases[] = {
        { "both", true, true, "", "", 200, "stored", "stored", "" },
        { "keyring only", true, false, "", "", 200, "stored", "not available", "" },
        { "op only", false, true, "", "", 200, "not available", "stored", "" },
        { "one fails", true, true, "", "vault is read-only", 200, "stored", "failed: vault is read-only", "" },
        { "none usable", false, false, "", "", 503, "", "", "no secret store is usable: the keyring is not reachable and 1Password is not signed in" },
        { "all fail, quoting the secret", true, false, "cannot take s3cr3t-value now", "", 502, "", "", "could not store api-token: keyring: cannot take *** now" },
    };
    for (auto& c : cases) {
        auto keyring = std::make_unique<FakeBackend>();
        auto op = std::make_unique<FakeBackend>();
        keyring->held_state.ready = c.keyring_ready;
        op->held_state.ready = c.op_ready;
        keyring->store_error = c.keyring_error;
        op->store_error = c.op_error;
        SecretStore store(std::move(keyring), std::move(op));
        auto added = store.add(credential_scope(), "api-token", Secret("s3cr3t-value"), "");
        // On success each backend reports its own result: "stored", "not available" when it was
        // not ready, or "failed: " plus its error.
        if (c.status == 200) {
            ASSERT_TRUE(added) << c.what << ": " << added.error().message;
            EXPECT_EQ(added->keyring, c.keyring) << c.what;
            EXPECT_EQ(added->password_manager, c.op) << c.what;
        } else {
            ASSERT_FALSE(added) << c.what;
            EXPECT_EQ(added.error().status, c.status) << c.what;
            EXPECT_EQ(added.error().message, c.message) << c.what;
        }
    }
}

TEST(SecretStore, ListsByNameReadsTheKeyringFirstAndKeepsScopesApart)
{
    auto keyring = std::make_unique<FakeBackend>();
    auto op = std::make_unique<FakeBackend>();
    // References are taken before the unique_ptrs move into the store, so the test can edit each
    // backend's map directly while the store owns them.
    FakeBackend& k = *keyring;
    FakeBackend& o = *op;
    SecretStore store(std::move(keyring), std::move(op));
    SecretScope tokens { "cloud-token", "vellmoor-cloud-token" };
    ASSERT_TRUE(store.add(credential_scope(), "b-console", Secret("one"), ""));
    // This item is placed only in the password manager and the keyring's copy of b-console is then
    // overwritten. Together they show that list merges both backends and that read prefers the
    // keyring.
    o.values["credential/a-only-op"] = "two";
    k.values["credential/b-console"] = "from keyring";
    // A second scope is used with a name the credential scope lacks, to show that list, read and
    // remove stay within one scope.
    ASSERT_TRUE(store.add(tokens, "do-main", Secret("token"), ""));

    auto list = store.list(credential_scope());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "a-only-op");
    EXPECT_FALSE(list[0].in_keyring);
    EXPECT_TRUE(list[0].in_password_manager);
    EXPECT_EQ(list[1].name, "b-console");
    EXPECT_TRUE(list[1].in_keyring && list[1].in_password_manager);
    EXPECT_EQ(store.list(tokens).size(), 1u);

    EXPECT_EQ(store.read(credential_scope(), "b-console")->reveal(), "from keyring");
    EXPECT_EQ(store.read(credential_scope(), "a-only-op")->reveal(), "two");
    // do-main exists only under the cloud-token scope, so reading it through the credential scope
    // is a 404.
    EXPECT_EQ(store.read(credential_scope(), "do-main").error().status, 404);
    EXPECT_EQ(store.read(tokens, "do-main")->reveal(), "token");

    // Removing b-console deletes it from both backends, so a second remove is a 404 and only
    // a-only-op remains listed.
    ASSERT_TRUE(store.remove(credential_scope(), "b-console"));
    EXPECT_EQ(store.remove(credential_scope(), "b-console").error().status, 404);
    EXPECT_EQ(store.list(credential_scope()).size(), 1u);
}

TEST(SecretStore, NamesArePlainWords)
{
    struct Case {
        std::string name;
        bool ok;
    };
    // Names may be 1 to 128 ASCII letters, digits, dots, dashes or underscores, and must start
    // with a letter or digit. The 129-character name, a leading dash or dot, spaces, slashes,
    // newlines and non-ASCII letters are all refused.
    const Case cases[] = {
        { "qemu-console-tollhaven", true }, { "A.b_c-9", true }, { std::string(128, 'n'), true },
        { "", false }, { std::string(129, 'n'), false }, { "-flag", false }, { ".hidden", false },
        { "with space", false }, { "a/b", false }, { "a\nb", false }, { "ünï", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(!secret_name_problem(c.name).has_value(), c.ok) << c.name;
}

TEST(PasswordManagerCli, RunsFixedArgumentListsAndReadsItsFailures)
{
    std::vector<ProgramRun> runs;
    ProgramOutcome next;
    // The runner records each ProgramRun and returns whatever next holds at that moment, so each
    // step sets next before it calls the CLI.
    PasswordManagerCli cli({ "op", "my", "Vault", std::chrono::milliseconds(10'000) }, [&](const ProgramRun& r) {
        runs.push_back(r);
        return next;
    });
    next = { ProgramEnd::Exited, 0, "the-key", "" };
    auto key = cli.read("op://Infra/Mesh admin/credential");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->reveal(), "the-key");
    // The reference is passed as a single argument even though it contains a space, and the
    // account from the config follows --account.
    EXPECT_EQ(runs.back().argv, (std::vector<std::string> { "op", "read", "--no-newline", "op://Infra/Mesh admin/credential", "--account", "my" }));
    EXPECT_EQ(runs.back().timeout, std::chrono::milliseconds(10'000));
    EXPECT_EQ(cli.read("--help").error(), "the secret reference must start with op://");

    struct Case {
        ProgramOutcome outcome;
        std::string failure;
    };
    // Failures become one line of text. For a normal non-zero exit, the text is the first stderr
    // line with its bracketed level tag and timestamp removed, and lines after it are dropped. If
    // stderr is empty, only the exit status is reported.
    const Case cases[] = {
        { { ProgramEnd::NotInstalled, -1, "", "" }, "the 1Password CLI (op) is not installed on this host" },
        { { ProgramEnd::TimedOut, -1, "", "" }, "1Password did not answer in time (was the request approved in the 1Password app?)" },
        { { ProgramEnd::Exited, 1, "", "[ERROR] 2026/01/02 03:04:05 connecting to desktop app: please enable Integrate with 1Password CLI\nmore" },
            "connecting to desktop app: please enable Integrate with 1Password CLI" },
        { { ProgramEnd::Exited, 6, "", "" }, "op exited with status 6" },
    };
    for (auto& c : cases)
        EXPECT_EQ(PasswordManagerCli::failure(c.outcome), c.failure);
}

// The tool's vault in memory, as the backend sees it through the runner.
TEST(PasswordManagerBackend, SendsTheSecretOnStandardInputOnly)
{
    std::vector<ProgramRun> runs;
    std::map<std::string, std::pair<std::string, std::string>> items; // id: title, password
    int next_id = 1;
    // This runner acts as a tiny vault. It handles item list, create and delete, and read, using
    // ids counted from 1, and it answers every call with exit 0.
    auto runner = [&](const ProgramRun& r) {
        runs.push_back(r);
        const auto& a = r.argv;
        ProgramOutcome o { ProgramEnd::Exited, 0, "", "" };
        if (a[1] == "item" && a[2] == "list") {
            nlohmann::json list = nlohmann::json::array();
            for (auto& [id, item] : items)
                list.push_back({ { "id", id }, { "title", item.first } });
            list.push_back({ { "id", "--weird id" }, { "title", "x" } }); // never passed on as an argument
            o.out = list.dump();
        } else if (a[1] == "item" && a[2] == "create") {
            // create takes the item's JSON from standard input, so the title and password are read
            // from r.input, not from argv.
            auto t = nlohmann::json::parse(r.input);
            items["id" + std::to_string(next_id++)] = { t["title"], t["fields"][0]["value"] };
        } else if (a[1] == "item" && a[2] == "delete") {
            items.erase(a[3]);
        } else if (a[1] == "read") {
            std::string ref = a[3]; // op://Vellmoor/<id>/password
            std::string id = ref.substr(14, ref.rfind('/') - 14);
            o.out = items[id].second;
        }
        return o;
    };
    auto backend = make_password_manager_backend(std::make_shared<PasswordManagerCli>(PasswordManagerConfig {}, runner));
    ASSERT_TRUE(backend->store(credential_scope(), "console", Secret("first s3cret"), "notes"));
    ASSERT_TRUE(backend->store(credential_scope(), "console", Secret("second s3cret"), ""));
    ASSERT_EQ(items.size(), 1u); // replaced, not doubled
    // The fake create always adds a new item, so ending with a single item that holds the second
    // value shows that the backend deleted the earlier one.
    EXPECT_EQ(items.begin()->second.second, "second s3cret");
    EXPECT_EQ(*backend->names(credential_scope()), std::vector<std::string> { "console" });
    auto value = backend->read(credential_scope(), "console");
    ASSERT_TRUE(value && *value);
    EXPECT_EQ((*value)->reveal(), "second s3cret");
    EXPECT_TRUE(*backend->remove(credential_scope(), "console"));
    EXPECT_FALSE(*backend->remove(credential_scope(), "console"));

    // No argument of any recorded run may contain the secret text or the odd id from the list
    // answer; the secret travels only as process input.
    for (auto& r : runs) {
        for (auto& arg : r.argv) {
            EXPECT_EQ(arg.find("s3cret"), std::string::npos) << arg;
            EXPECT_NE(arg, "--weird id");
        }
        if (r.argv[2] == "create") {
            // The trailing "-" makes create read the item from standard input. The vault and the
            // credential tag are fixed in the argument list.
            EXPECT_EQ(r.argv, (std::vector<std::string> { "op", "item", "create", "--vault", "Vellmoor", "--tags", "vellmoor-credential", "--format", "json", "-" }));
        }
    }
}

TEST(CredentialRoutes, AnswerNamesAndPlacesNeverTheSecret)
{
    TestHost host;
    auto status = host.get_json("/api/credentials/status");
    // In the TestHost both stores are reported as usable, together with the password manager's
    // account and vault.
    EXPECT_EQ(status, nlohmann::json::parse(R"({"gnome_keyring": true,
        "onepassword": {"installed": true, "signed_in": true, "account": "fennaworks", "vault": "Vellmoor"}})"));
    EXPECT_EQ(host.get_json("/api/credentials"), nlohmann::json::array());

    // The add answer names the credential and each store's result, but it never echoes the secret.
    Response added = host.call("POST", "/api/credentials", R"({"name": "qemu-console", "secret": "  pa55 word  ", "notes": "for the console"})");
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(nlohmann::json::parse(added.body), nlohmann::json::parse(R"({"name": "qemu-console", "results": {"gnome": "stored", "op": "stored"}})"));
    EXPECT_EQ(host.get_json("/api/credentials"), nlohmann::json::parse(R"([{"name": "qemu-console", "gnome": true, "op": true}])"));
    // The value is kept exactly as typed, blanks and all.
    EXPECT_EQ(host.secrets.read(credential_scope(), "qemu-console")->reveal(), "  pa55 word  ");
    // Neither the keyring entry in the sandbox nor the stored secrets state may hold the password
    // text.
    EXPECT_EQ(host.sandbox.get("keyring").dump().find("pa55"), std::string::npos);
    EXPECT_EQ(host.secrets_state.get("keyring").dump().find("pa55"), std::string::npos);

    // The first delete returns 204. The second returns 404 with a one-line plain-text body that
    // names the credential.
    EXPECT_EQ(host.call("DELETE", "/api/credentials/qemu-console").status, 204);
    Response gone = host.call("DELETE", "/api/credentials/qemu-console");
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body, "no credential named qemu-console");
    EXPECT_EQ(host.get_json("/api/credentials"), nlohmann::json::array());
}

TEST(CredentialRoutes, RefuseBadBodiesWithOneLine)
{
    TestHost host;
    struct Case {
        std::string body, answer;
    };
    // Every case is a 400 with a one-line plain-text body. A name with surrounding blanks is
    // refused, unlike the secret, which is kept as typed. The secret is limited to 8192 bytes and
    // notes to 1024 bytes, so each case goes one byte over.
    const Case cases[] = {
        { R"({"secret": "x"})", "name is required" },
        { R"({"name": "", "secret": "x"})", "name is required" },
        { R"({"name": 3, "secret": "x"})", "name must be a string" },
        { R"({"name": " padded ", "secret": "x"})", "name must be 1 to 128 letters, digits, dots, dashes or underscores, starting with a letter or digit" },
        { R"({"name": "ok"})", "secret is required" },
        { R"({"name": "ok", "secret": ""})", "secret is required" },
        { R"({"name": "ok", "secret": ["x"]})", "secret must be a string" },
        { R"({"name": "ok", "secret": ")" + std::string(8193, 's') + R"("})", "secret must be at most 8192 bytes" },
        { R"({"name": "ok", "secret": "x", "notes": 1})", "notes must be a string" },
        { R"({"name": "ok", "secret": "x", "notes": ")" + std::string(1025, 'n') + R"("})", "notes must be at most 1024 bytes" },
        { "not json", "request body is not valid JSON" },
    };
    for (auto& c : cases) {
        Response r = host.call("POST", "/api/credentials", c.body);
        EXPECT_EQ(r.status, 400) << c.body.substr(0, 60);
        EXPECT_EQ(r.body, c.answer) << c.body.substr(0, 60);
    }
    // A name that fails the name rules is a 400 before any lookup, not a 404.
    EXPECT_EQ(host.call("DELETE", "/api/credentials/-rf").status, 400);
    // None of the refused bodies may have stored anything.
    EXPECT_EQ(host.get_json("/api/credentials"), nlohmann::json::array());
}

}
}
