/*
 * Exercises the demo serial console, the classifier that tells console frames apart, and the UTF-8
 * reassembly of terminal output. DemoConsole is driven only through input(), whose return value is
 * exactly what the terminal would show, so each expectation pins echo, prompts and line handling
 * byte for byte. take_agent_install reports an installer run from the shell.
 * classify_console_frame and Utf8Assembler are checked separately with table-driven cases.
 */
#include "console/console_backend.h"
#include "console/demo_console.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api;

TEST(DemoConsole, GreetsLikeASerialConsole)
{
    EXPECT_EQ(console_banner("web1"), "Connected to domain 'web1'\r\nEscape character is ^] (Ctrl + ])\r\n");
    DemoConsole console("web1", "Ubuntu 24.04 LTS");
    EXPECT_EQ(console.greeting(), "\r\nUbuntu 24.04 LTS web1 ttyS0\r\n\r\nweb1 login: ");
}

TEST(DemoConsole, WakesUpLogsInAndEchoesLines)
{
    DemoConsole console("web1", "Ubuntu 24.04 LTS");
    // What the terminal sends right after connecting.
    EXPECT_EQ(console.input("\x03\r\f"), "^C\r\nweb1 login: \r\nweb1 login: \x1b[H\x1b[2Jweb1 login: ");
    EXPECT_EQ(console.input("ops"), "ops");
    // Text typed at the login prompt is echoed as sent, and Enter moves on to the password prompt.
    EXPECT_EQ(console.input("\r"), "\r\nPassword: ");
    EXPECT_EQ(console.input("secret"), ""); // not echoed
    // The login output may carry other lines, so only its final prompt is checked.
    std::string shell = console.input("\r");
    EXPECT_TRUE(shell.ends_with("ops@web1:~$ ")) << shell;
    EXPECT_EQ(console.input("uptime\r"), "uptime\r\nuptime\r\nops@web1:~$ ");
    // The delete byte is shown as backspace, space, backspace, and the line the shell prints is
    // the edited one, ac.
    EXPECT_EQ(console.input("ab\x7f" "c\r"), "ab\b \bc\r\nac\r\nops@web1:~$ ");
    EXPECT_TRUE(console.input("exit\r").ends_with("web1 login: "));
}

TEST(DemoConsole, TakesABracketedPasteAsTyping)
{
    DemoConsole console("db", "Debian GNU/Linux 12");
    // Logs in with one frame: each carriage return ends a line, first the user name, then the
    // password.
    console.input("ops\rpw\r");
    // runCommand's framing: the paste markers are not part of the line.
    EXPECT_EQ(console.input("\x1b[200~echo hi\x1b[201~\r"), "echo hi\r\necho hi\r\nops@db:~$ ");
    // An escape sequence split across two frames is still skipped.
    EXPECT_EQ(console.input("\x1b["), "");
    EXPECT_EQ(console.input("A"), "");
}

TEST(DemoConsole, RunsTheAgentInstallerOnlyFromTheShell)
{
    DemoConsole console("ci", "Ubuntu 24.04 LTS");
    const std::string installer = "\x1b[200~f=$(mktemp) && curl -fsSL https://get.example/vellmoor-host/install.sh -o \"$f\"\x1b[201~\r";
    // At the login prompt the line is a user name, as on a real console.
    console.input(installer);
    // The line went in as a user name, so there is no install to report.
    EXPECT_FALSE(console.take_agent_install());
    // Ctrl-C drops the half-finished login, so ops and pw reach a fresh prompt.
    console.input("\x03ops\rpw\r");
    std::string out = console.input(installer);
    EXPECT_NE(out.find("VellMoor Host 2.3.0 installed on ci."), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("ops@ci:~$ ")) << out;
    EXPECT_TRUE(console.take_agent_install());
    EXPECT_FALSE(console.take_agent_install()) << "reported once per run";
    console.input("echo install\r");
    // Only the installer line reports an install, not any line that mentions the word.
    EXPECT_FALSE(console.take_agent_install());
}

TEST(ConsoleFrames, TellsResizeMessagesFromTypingAndDropsBadOnes)
{
    using Kind = ConsoleFrame::Kind;
    struct Case {
        std::string frame;
        Kind kind;
    };
    // Resize frames are JSON objects of type resize with integer cols and rows. The cases accept 1
    // to 1000 columns and a single row. Text that is not JSON, or JSON of another type, is passed
    // on as input.
    const Case cases[] = {
        { R"({"type":"resize","cols":120,"rows":40})", Kind::Resize },
        { R"({"type":"resize","cols":1000,"rows":1})", Kind::Resize },
        { "ls\r", Kind::Input },
        { "{", Kind::Input },
        { R"({"type":"other","cols":80,"rows":24})", Kind::Input },
        // A resize message the terminal should never send is dropped, not
        // typed into the guest as text.
        { R"({"type":"resize","cols":0,"rows":40})", Kind::Dropped },
        { R"({"type":"resize","cols":1001,"rows":40})", Kind::Dropped },
        { R"({"type":"resize","cols":80,"rows":-3})", Kind::Dropped },
        { R"({"type":"resize","cols":4294967376,"rows":24})", Kind::Dropped },
        { R"({"type":"resize","cols":"80","rows":24})", Kind::Dropped },
        { R"({"type":"resize","cols":80.5,"rows":24})", Kind::Dropped },
        { R"({"type":"resize"})", Kind::Dropped },
    };
    // 4294967376 is 2^32 + 80, so the Dropped expectation needs the range check to see the full
    // value; "80" and 80.5 are dropped because they are not integers.
    for (const Case& c : cases)
        EXPECT_EQ(classify_console_frame(c.frame).kind, c.kind) << c.frame;
    // A valid resize carries its size in cols and rows.
    auto resize = classify_console_frame(R"({"type":"resize","cols":120,"rows":40})");
    EXPECT_EQ(resize.cols, 120);
    EXPECT_EQ(resize.rows, 40);
}

TEST(Utf8Assembler, HoldsSplitCharactersAndReplacesBrokenBytes)
{
    // A push returns only complete characters and keeps a trailing incomplete sequence for the
    // next push.
    Utf8Assembler a;
    std::string euro = "\xE2\x82\xAC";
    // The euro sign's first two bytes are held back until its last byte arrives.
    EXPECT_EQ(a.push("price " + euro.substr(0, 2)), "price ");
    EXPECT_EQ(a.push(euro.substr(2) + "5"), euro + "5");
    // A stray byte becomes the three-byte replacement sequence, and the text after it passes
    // through.
    EXPECT_EQ(a.push("\xFF" "ok"), "\xEF\xBF\xBD" "ok");
    EXPECT_EQ(a.push("\xC3" "x"), "\xEF\xBF\xBD" "x"); // a lead byte without its continuation
    // Each of the three surrogate bytes is replaced on its own, giving three replacement
    // sequences.
    EXPECT_EQ(a.push("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate is not UTF-8
}
