#include "vellmoor/desktop/page_arg.h"

#include <gtest/gtest.h>

using vellmoor::desktop::parse_page_arg;

TEST(ParsePageArg, FirstMatchWins)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> page;
    };
    const Case cases[] = {
        { { "vellmoor" }, std::nullopt },
        { {}, std::nullopt },
        { { "vellmoor", "--page", "/networking/" }, "/networking/" },
        { { "vellmoor", "--page=/new/" }, "/new/" },
        // The value after the pair is taken whatever it is.
        { { "vellmoor", "--page", "--hidden" }, "--hidden" },
        { { "vellmoor", "--page", "" }, "" },
        { { "vellmoor", "--page=" }, "" },
        { { "vellmoor", "--page=a=b" }, "a=b" },
        // A trailing "--page" is no match, and the walk ends with it.
        { { "vellmoor", "--page" }, std::nullopt },
        { { "vellmoor", "--page=/a", "--page" }, "/a" },
        // Both forms in one list: whichever comes first.
        { { "vellmoor", "--page", "/a", "--page=/b" }, "/a" },
        { { "vellmoor", "--page=/b", "--page", "/a" }, "/b" },
        { { "vellmoor", "--hidden", "--page", "/vm/?name=alpha" }, "/vm/?name=alpha" },
        // Neither form: near misses.
        { { "vellmoor", "--pages", "/x" }, std::nullopt },
        { { "vellmoor", "-page", "/x" }, std::nullopt },
        { { "vellmoor", "--PAGE=/x" }, std::nullopt },
        { { "vellmoor", "--page:/x" }, std::nullopt },
        // The program path takes part in the walk.
        { { "--page=/from-the-path" }, "/from-the-path" },
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& arg : c.args)
            shown += "[" + arg + "]";
        EXPECT_EQ(parse_page_arg(c.args), c.page) << shown;
    }
}
