// Each command's help and its options agree: every option the help names
// is one the command takes, with a value where the help shows one.
#include "CommandRun.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The options named in `usage`'s lines that begin "  -": each name, and
// whether the help shows a value after it.
std::vector<std::pair<std::string, bool>> NamedOptions(const std::string& usage) {
    std::vector<std::pair<std::string, bool>> options;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  -")) {
            continue;
        }
        // The names end where the text about them begins, after two spaces.
        const std::string names = line.substr(2, line.find("  ", 2) - 2);
        std::istringstream each(names);
        for (std::string name; std::getline(each, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            const std::size_t space = name.find(' ');
            if (name.substr(0, space) != "--") {
                options.emplace_back(name.substr(0, space), space != std::string::npos);
            }
        }
    }
    return options;
}

TEST(HelpTest, EveryOptionTheHelpNamesIsTaken) {
    for (const char* command :
         {"json", "list", "stats", "export", "report", "ladder", "player", "balance"}) {
        const commandtest::Outcome help = commandtest::Run({command, "--help"});
        ASSERT_EQ(help.status, 0) << command;
        const auto options = NamedOptions(help.out);
        EXPECT_GE(options.size(), 1U) << command;
        for (const auto& [name, takesValue] : options) {
            std::vector<std::string> args = {command, name};
            if (takesValue) {
                args.push_back("x");
            }
            args.push_back("--help");
            const commandtest::Outcome o = commandtest::Run(args);
            for (const char* refused : {"unknown option", "takes no value", "wants a value"}) {
                EXPECT_EQ(o.err.find(refused), std::string::npos) << command << ' ' << name;
            }
        }
    }
}

} // namespace
