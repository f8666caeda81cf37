#include "inline_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vellmoor::assets;

TEST(InlineScripts, FindsTheTextABrowserWouldHash)
{
    struct Case {
        std::string_view html;
        std::vector<std::string> scripts;
    };
    const Case cases[] = {
        { "<html><head><script>a()</script></head></html>", { "a()" } },
        { R"(<script src="/_next/static/chunks/main.js" async=""></script><script>b()</script>)", { "b()" } },
        { R"(<SCRIPT type="module">c()</SCRIPT >)", { "c()" } },
        // A ">" inside a quoted attribute does not end the start tag.
        { R"(<script data-x="a>b">d()</script>)", { "d()" } },
        { R"(<script id=_R_ src=/w.js async></script>)", {} },
        { "<script>\r\nline()\rend()\n</script>", { "\nline()\nend()\n" } },
        { "<script></script>", { "" } },
        // Only "</script" followed by a tag end closes the element.
        { "<script>x('</scripts>')</script>", { "x('</scripts>')" } },
        { "<!-- <script>gone()</script> --><script>kept()</script>", { "kept()" } },
        { "<scripts>not one</scripts><noscript>no</noscript>", {} },
        { "<script>unterminated()", { "unterminated()" } },
        { "<p>no scripts</p>", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

TEST(InlineScripts, HashesEachDistinctScriptOnce)
{
    // The well-known digest of "alert('Hello, world.');".
    const std::string one = "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='";
    EXPECT_EQ(script_hash_sources("<script>alert('Hello, world.');</script>"), one);
    EXPECT_EQ(script_hash_sources("<script>alert('Hello, world.');</script><script>alert('Hello, world.');</script>"), one);
    EXPECT_EQ(script_hash_sources("<script src=/a.js></script>"), "");
    auto two = script_hash_sources("<script>alert('Hello, world.');</script><script>b()</script>");
    EXPECT_EQ(two.rfind(one + " 'sha256-", 0), 0u) << two;
}
