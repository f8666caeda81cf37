// Names and texts that must never reach libvirt or a domain's XML: NUL and
// other control characters, characters XML 1.0 cannot carry, and text that
// is not UTF-8. Each is refused with a 4xx that names the field, before
// anything is written.

#include "test_host.h"

#include "app/file_util.h"
#include "core/text_rules.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api;
using vellmoor::host_api::testing::TestHost;
using nlohmann::json;

namespace {

// One hostile character three ways: as it sits in a JSON string, as a
// percent-encoded path segment, and as raw bytes.
struct Hostile {
    // Used only to label failure messages.
    const char* what;
    // Written as a JSON escape, so the server's parser, not the test, produces the character; the
    // last two entries are raw bytes that sit inside the JSON text as invalid UTF-8.
    const char* json; // inside a JSON string literal
    // Unpaired surrogates have no UTF-8 form, and the raw-byte entries are left out here as well,
    // so those entries skip the path cases.
    const char* path; // percent-encoded; empty where a path cannot carry it
};

const Hostile kHostile[] = {
    { "NUL", "\\u0000", "%00" },
    { "a C0 control", "\\u0001", "%01" },
    { "escape", "\\u001b", "%1B" },
    { "DEL", "\\u007f", "%7F" },
    { "a C1 control", "\\u0085", "%C2%85" },
    { "U+FFFE", "\\ufffe", "%EF%BF%BE" },
    { "U+FFFF", "\\uffff", "%EF%BF%BF" },
    { "an unpaired high surrogate", "\\ud800", "" },
    { "an unpaired low surrogate", "\\udc00", "" },
    { "a high surrogate before plain text", "\\ud800x", "" },
    { "bytes that are not UTF-8", "\xff", "" },
    { "a surrogate written as UTF-8", "\xed\xa0\x80", "" },
};

// Replaces every occurrence of mark. The search resumes after the inserted text, so a replacement
// that itself contains mark is not rescanned and cannot loop.
std::string replaced(std::string text, const std::string& mark, const std::string& with)
{
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
        text.replace(at, mark.size(), with);
    return text;
}

}

// A VM named "nul-victim" is defined first, so that a hostile name or confirmation cut short at
// the bad character would land on a real domain. The fleet listing, snapshot list and saved node
// file are captured beforehand, so the test can show nothing was paused, deleted, created or
// written.
TEST(HostileInput, IsRefusedNamingTheFieldAndChangesNothing)
{
    TestHost host;
    // A VM whose name is the prefix of a hostile one: "nul-victim\0zz".
    ASSERT_TRUE(host.hv->define("<domain type='test'><name>nul-victim</name><memory unit='MiB'>256</memory><vcpu>1</vcpu><os><type>hvm</type></os></domain>"));
    std::string fleet_before = host.call("GET", "/api/vms").body;
    std::string saved_before = read_file(host.node.file).value_or("");
    std::string snapshots_before = host.call("GET", "/api/vms/db-primary/snapshots").body;

    struct Endpoint {
        std::string method;
        std::string target; // "@" marks where the hostile path segment goes
        std::string body; // "@" marks where the hostile text goes
        // Body cases expect the answer to start with the field name and a space; path cases expect
        // the field name followed by "in the path".
        std::string field; // what the answer must name
    };
    // The two confirm cases would match "nul-victim" if the text were cut at the hostile
    // character; they must still fail as bad text naming "confirm", not succeed.
    const Endpoint body_cases[] = {
        { "PATCH", "/api/vms/web-frontend/meta", R"({"title":"Web @ front"})", "title" },
        { "PATCH", "/api/vms/web-frontend/meta", R"({"description":"line @"})", "description" },
        { "POST", "/api/vms/db-primary/snapshots", R"({"name":"ok","description":"@"})", "description" },
        { "POST", "/api/clones", R"({"source":"tpl-ubuntu-24.04","name":"new01","username":"ops","password":"long enough @","ram_mb":4096,"vcpus":2})", "password" },
        { "POST", "/api/clones", R"({"source":"tpl-ubuntu-24.04","name":"new01","username":"ops","password":"long enough","ram_mb":4096,"vcpus":2,"role":"@"})", "role" },
        { "POST", "/api/clones", R"({"source":"tpl-ubuntu-24.04@","name":"new01","username":"ops","password":"long enough","ram_mb":4096,"vcpus":2})", "source" },
        { "POST", "/api/clones", R"({"source":"tpl-ubuntu-24.04","name":"new01@","username":"ops","password":"long enough","ram_mb":4096,"vcpus":2})", "name" },
        { "POST", "/api/vms/import", R"({"name":"imp01","image_path":"/tmp/x@.qcow2","ram_mb":1024,"vcpus":1})", "image_path" },
        { "POST", "/api/vms/import", R"({"name":"imp01","image_path":"/tmp/x.qcow2","ram_mb":1024,"vcpus":1,"title":"@"})", "title" },
        { "DELETE", "/api/vms/nul-victim", R"({"confirm":"nul-victim@zz"})", "confirm" },
        { "DELETE", "/api/vms/nul-victim", R"({"confirm":"nul-victim@"})", "confirm" },
    };
    // The DELETE case carries the correct confirmation, so only the hostile path segment can stop
    // it.
    const Endpoint path_cases[] = {
        { "POST", "/api/vms/api-gateway@x/pause", "", "name" },
        { "GET", "/api/vms/web-frontend@", "", "name" },
        { "DELETE", "/api/vms/nul-victim@zz", R"({"confirm":"nul-victim"})", "name" },
        { "POST", "/api/vms/db-primary/snapshots/s@/revert", "", "snapshot" },
        { "DELETE", "/api/vms/db-primary/snapshots/s@", "", "snapshot" },
    };
    for (const Hostile& h : kHostile) {
        for (const Endpoint& e : body_cases) {
            Response r = host.call(e.method, e.target, replaced(e.body, "@", h.json));
            EXPECT_EQ(r.status, 400) << h.what << " in " << e.method << ' ' << e.target << ' ' << e.field << ": " << r.body;
            // rfind with position 0 is a starts-with test.
            EXPECT_EQ(r.body.rfind(e.field + " ", 0), 0u) << h.what << " in " << e.field << ": " << r.body;
        }
        if (std::string(h.path).empty())
            continue;
        for (const Endpoint& e : path_cases) {
            Response r = host.call(e.method, replaced(e.target, "@", h.path), e.body);
            EXPECT_EQ(r.status, 400) << h.what << " in " << e.method << ' ' << e.target << ": " << r.body;
            EXPECT_EQ(r.body.rfind(e.field + " in the path", 0), 0u) << h.what << ": " << r.body;
        }
    }

    // Nothing was paused, deleted, renamed, snapshotted or saved.
    EXPECT_EQ(host.vm("api-gateway")["state"], "running");
    EXPECT_EQ(host.call("GET", "/api/vms").body, fleet_before);
    EXPECT_EQ(host.call("GET", "/api/vms/db-primary/snapshots").body, snapshots_before);
    EXPECT_EQ(read_file(host.node.file).value_or(""), saved_before);
    // The refused clone requests must not have left a VM behind.
    EXPECT_EQ(host.call("GET", "/api/vms/new01").status, 404);

    // The exact name still confirms.
    EXPECT_EQ(host.call("DELETE", "/api/vms/nul-victim", R"({"confirm":"nul-victim"})").status, 204);
}

// This calls the hypervisor wrapper directly, with names longer than the C string they would turn
// into. The explicit length of 14 keeps the NUL and the "x"; the char* constructor would stop at
// the NUL.
TEST(HostileInput, NeverReachesLibvirtCutShort)
{
    TestHost host;
    // The C boundary would read "web-frontend\0x" as "web-frontend".
    auto facts = host.hv->domain(std::string("web-frontend\0x", 14));
    ASSERT_FALSE(facts);
    // The wrapper must report no such domain rather than act on "web-frontend", and destroy must
    // fail while the real VM keeps running.
    EXPECT_EQ(facts.error().kind, HypervisorError::Kind::NoDomain);
    EXPECT_FALSE(host.hv->destroy(std::string("web-frontend\0x", 14)));
    EXPECT_EQ(host.vm("web-frontend")["state"], "running");
}

// text_problem returns no value for acceptable text, and otherwise a phrase naming the problem.
// The empty string is accepted.
TEST(TextRule, AcceptsTextAndSaysWhatIsWrongOtherwise)
{
    struct Case {
        std::string text;
        // In Allowed mode, \n, \t and \r pass. In Refused mode, a newline is reported as a control
        // character like any other.
        LineBreaks line_breaks;
        std::string problem; // empty: accepted
    };
    const Case cases[] = {
        { "web-frontend", LineBreaks::Refused, "" },
        { "Grüße, 東京 🚀", LineBreaks::Refused, "" },
        { "", LineBreaks::Refused, "" },
        { "two\nlines\tand a tab\r\n", LineBreaks::Allowed, "" },
        { "two\nlines", LineBreaks::Refused, "holds a control character (U+000A)" },
        { std::string("a\0b", 3), LineBreaks::Allowed, "holds a control character (U+0000)" },
        { "\x7f", LineBreaks::Allowed, "holds a control character (U+007F)" },
        { "\xc2\x9b", LineBreaks::Allowed, "holds a control character (U+009B)" },
        { "\xef\xbf\xbe", LineBreaks::Allowed, "holds a character that XML cannot carry (U+FFFE)" },
        { "\xef\xbf\xbf", LineBreaks::Allowed, "holds a character that XML cannot carry (U+FFFF)" },
        { "\xed\xa0\x80", LineBreaks::Allowed, "is not valid UTF-8 text (a broken sequence or an unpaired surrogate)" },
        { "\xc0\xaf", LineBreaks::Allowed, "is not valid UTF-8 text (a broken sequence or an unpaired surrogate)" }, // overlong "/"
        { "\xf4\x90\x80\x80", LineBreaks::Allowed, "is not valid UTF-8 text (a broken sequence or an unpaired surrogate)" }, // above U+10FFFF
        { "caf\xc3", LineBreaks::Allowed, "is not valid UTF-8 text (a broken sequence or an unpaired surrogate)" },
    };
    // The failure message prints the text through nlohmann's dump with invalid UTF-8 replaced by
    // U+FFFD, so a broken case can be shown without dump throwing.
    for (const Case& c : cases)
        EXPECT_EQ(text_problem(c.text, c.line_breaks).value_or(""), c.problem) << json(c.text).dump(-1, ' ', false, json::error_handler_t::replace);
}
