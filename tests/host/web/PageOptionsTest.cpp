// The page's address as the web edition reads it: percent-decoded values, numbers in range, and
// a line naming every value that keeps its default.
#include "PageOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(PageOptions, TheAddressSetsThePlayerTheServiceAndTheLanguage)
{
    std::string problems;
    PageOptions o = parsePageOptions("?autoplay=1&name=Ann%20Lee&interval=80&ranking=http%3A%2F%2F127.0.0.1%3A8000"
                                     "&lang=ja&seed=19&software=1&other=x",
                                     problems);
    EXPECT_TRUE(problems.empty()) << problems;
    EXPECT_TRUE(o.autoplay);
    EXPECT_EQ(o.name, "Ann Lee");
    EXPECT_EQ(o.intervalMs, 80);
    EXPECT_EQ(o.ranking, "http://127.0.0.1:8000");
    EXPECT_EQ(o.lang, "ja");
    EXPECT_EQ(o.seed, 19u);
    EXPECT_TRUE(o.software);

    // Nothing asked: the defaults, the page's own service.
    PageOptions none = parsePageOptions("", problems);
    EXPECT_FALSE(none.autoplay);
    EXPECT_EQ(none.name, "AUTO");
    EXPECT_EQ(none.intervalMs, 120);
    EXPECT_TRUE(none.ranking.empty());
    EXPECT_FALSE(none.seed.has_value());
}

TEST(PageOptions, BadNumbersKeepTheirDefaultsAndSaySo)
{
    struct Case {
        const char* query;
        const char* named;
    };
    for (const Case& c : {Case{"interval=0", "interval"}, Case{"interval=fast", "interval"},
                          Case{"interval=10001", "interval"}, Case{"seed=-1", "seed"}, Case{"seed=4294967296", "seed"},
                          Case{"seed=12abc", "seed"}}) {
        std::string problems;
        PageOptions o = parsePageOptions(c.query, problems);
        EXPECT_NE(problems.find(c.named), std::string::npos) << c.query;
        EXPECT_EQ(o.intervalMs, 120) << c.query;
        EXPECT_FALSE(o.seed.has_value()) << c.query;
    }
    // A broken escape stays as it is; autoplay=0 is off; an empty name keeps the default.
    std::string problems;
    PageOptions o = parsePageOptions("name=%zz&autoplay=0", problems);
    EXPECT_EQ(o.name, "%zz");
    EXPECT_FALSE(o.autoplay);
    EXPECT_EQ(parsePageOptions("name=", problems).name, "AUTO");
}

} // namespace
