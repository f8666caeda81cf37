/*
 * Checks the command-line parser. parse forwards to parse_command_line, which returns either a
 * CommandLine holding the action and options or a one-line error. The tests cover defaults, both
 * the --flag value and --flag=value forms, repeated --libvirt-uri, refused arguments, remote
 * listening, help and version, and the state directory chosen from XDG and home values.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vellmoor::host_api;

namespace {

std::expected<CommandLine, std::string> parse(std::vector<std::string_view> args)
{
    return parse_command_line(args);
}

}

TEST(Options, DefaultsAreTheLoopbackServiceOnTheSystemHypervisor)
{
    auto cl = parse({});
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->action, CliAction::Run);
    EXPECT_EQ(cl->options.listen_host, "127.0.0.1");
    EXPECT_EQ(cl->options.listen_port, 8765);
    // Without --libvirt-uri both the system and the session connection are used, system first.
    EXPECT_EQ(cl->options.libvirt_uris, (std::vector<std::string> { "qemu:///system", "qemu:///session" }));
    EXPECT_FALSE(cl->options.demo);
    EXPECT_TRUE(cl->options.state_dir.empty());
    EXPECT_EQ(cl->options.sample_interval_s, 60);
}

TEST(Options, ReadsTheBrowserTestsCommandLine)
{
    auto cl = parse({ "--demo", "--listen", "127.0.0.1:0", "--state-dir", "/tmp/x y" });
    ASSERT_TRUE(cl) << cl.error();
    EXPECT_TRUE(cl->options.demo);
    EXPECT_EQ(cl->options.listen_port, 0);
    EXPECT_EQ(cl->options.state_dir, "/tmp/x y");

    auto inline_form = parse({ "--listen=localhost:9000", "--state-dir=/s", "--libvirt-uri=qemu:///session" });
    ASSERT_TRUE(inline_form) << inline_form.error();
    // localhost is stored as the numeric loopback address.
    EXPECT_EQ(inline_form->options.listen_host, "127.0.0.1");
    EXPECT_EQ(inline_form->options.listen_port, 9000);
    EXPECT_EQ(inline_form->options.libvirt_uris, std::vector<std::string> { "qemu:///session" });

    // Repeated, in the order given: the first is the main connection.
    auto both = parse({ "--libvirt-uri", "qemu:///session", "--libvirt-uri", "qemu:///system" });
    ASSERT_TRUE(both) << both.error();
    EXPECT_EQ(both->options.libvirt_uris, (std::vector<std::string> { "qemu:///session", "qemu:///system" }));
}

TEST(Options, RefusesBadArgumentsWithOneLine)
{
    struct Case {
        std::vector<std::string_view> args;
        std::string_view error_part;
    };
    // A non-loopback listen address needs --allow-remote, the port must be 0 to 65535, and the
    // host must be numeric unless it is localhost. Demo mode refuses an explicit --libvirt-uri,
    // and the sampling interval must be 1 to 3600 seconds.
    const Case cases[] = {
        { { "--listen", "0.0.0.0:8765" }, "without --allow-remote" },
        { { "--listen", "192.168.1.5:8765" }, "without --allow-remote" },
        { { "--listen", "127.0.0.1" }, "address:port" },
        { { "--listen", "127.0.0.1:99999" }, "0 to 65535" },
        { { "--listen", "example.com:80" }, "numeric address" },
        { { "--listen" }, "needs a value" },
        { { "--demo", "--libvirt-uri", "qemu:///system" }, "leave out --libvirt-uri" },
        { { "--demo-extra-domains", "5" }, "only works with --demo" },
        { { "--sample-interval", "0" }, "1 to 3600" },
        { { "--demo=yes" }, "takes no value" },
        { { "--frobnicate" }, "unknown argument" },
    };
    for (const Case& c : cases) {
        auto cl = parse(c.args);
        ASSERT_FALSE(cl) << c.args.front();
        EXPECT_NE(cl.error().find(c.error_part), std::string::npos) << cl.error();
        EXPECT_EQ(cl.error().find('\n'), std::string::npos);
    }
}

TEST(Options, AllowsRemoteListenOnlyWhenAsked)
{
    auto cl = parse({ "--listen", "0.0.0.0:8765", "--allow-remote" });
    ASSERT_TRUE(cl) << cl.error();
    EXPECT_EQ(cl->options.listen_host, "0.0.0.0");
    // Bracketed IPv6 loopback is allowed without --allow-remote, but the unspecified address [::]
    // is not.
    EXPECT_TRUE(parse({ "--listen", "[::1]:8765" }).has_value());
    EXPECT_FALSE(parse({ "--listen", "[::]:8765" }).has_value());
}

TEST(Options, HelpAndVersionWinOverEverythingElse)
{
    // --help is chosen even when it follows --demo.
    EXPECT_EQ(parse({ "--demo", "--help" })->action, CliAction::Help);
    EXPECT_EQ(parse({ "--version" })->action, CliAction::Version);
    EXPECT_NE(usage_text().find("--state-dir"), std::string::npos);
    EXPECT_NE(version_text().find(HOST_API_VERSION), std::string::npos);
}

TEST(Options, DefaultStateDirFollowsXdg)
{
    // Demo runs get their own directory with a -demo suffix, and with no XDG value the directory
    // falls back to .local/state under home.
    EXPECT_EQ(default_state_dir(false, "/xdg", "/home/u"), "/xdg/ambrel-onprem-host-api");
    EXPECT_EQ(default_state_dir(true, nullptr, "/home/u"), "/home/u/.local/state/ambrel-onprem-host-api-demo");
    // A relative XDG value is ignored, as the XDG rules say.
    EXPECT_EQ(default_state_dir(false, "rel", "/home/u"), "/home/u/.local/state/ambrel-onprem-host-api");
}
