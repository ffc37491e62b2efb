// The engine's log output: a line repeated right after itself is counted,
// not printed again, while the observer still sees every line.

#include "engine/core/engine_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits the captured stderr into lines without their newlines; an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

TEST(EngineLog, RepeatedLinesAreCountedNotRepeated)
{
    int observed = 0;
    // The observer counts every line, including the ones whose printing is folded into a count.
    engLog_setObserver([&observed](const std::string&) { ++observed; });
    struct Case {
        const char* name;
        int repeats;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"once", 1, {"There is not dbc data.", "first other line"}},
        {"three times", 3, {"There is not dbc data.", "last message repeated 2 times", "first other line"}},
        {"past one summary",
         int(kEngLogRepeatSummaryEvery) + 2,
         {"There is not dbc data.", "last message repeated 100000 times", "last message repeated 1 times",
          "first other line"}},
    };
    for (const Case& c : cases) {
        // A different line ends any run left by the previous case, so this case's first repeat
        // prints as new.
        engLog("separator %s", c.name);
        observed = 0;
        testing::internal::CaptureStderr();
        for (int i = 0; i < c.repeats; ++i)
            engLog("There is not dbc data.");
        // A new line closes the run: three repeats print the line once, then "repeated 2 times",
        // then this line.
        engLog("first other line");
        const std::vector<std::string> printed = linesOf(testing::internal::GetCapturedStderr());
        EXPECT_EQ(printed, c.printed) << c.name;
        // Observed lines are each repeat plus the closing line.
        EXPECT_EQ(observed, c.repeats + 1) << c.name;
    }
    // Clears the observer, whose lambda refers to this local counter.
    engLog_setObserver(nullptr);
}
