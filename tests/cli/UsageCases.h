// Command lines battlelog refuses as wrongly written, as a table of cases:
// each case's arguments ("SAMPLE" standing for a log that exists) and how
// its message begins; refused, it exits with 2 and writes nothing to out.
#pragma once

#include "CommandOutcome.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace commandtest {

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string errorStart;
};

inline void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string UsageCaseName(const testing::TestParamInfo<UsageCase>& info) {
    return info.param.name;
}

// `c`'s arguments, `sample` in place of "SAMPLE".
inline std::vector<std::string> ArgumentsOf(const UsageCase& c, const std::string& sample) {
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
        if (a == "SAMPLE") {
            a = sample;
        }
    }
    return args;
}

inline void ExpectRefused(const Outcome& r, const UsageCase& c) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.errorStart, 0), 0u) << r.err;
}

} // namespace commandtest
