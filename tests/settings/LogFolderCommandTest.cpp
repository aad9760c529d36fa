// `battlelog logfolder` run from outside: a copy of the built program in a
// temporary folder, with its own home folder and Wine prefix.
#include "TestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace {

using testing_support::FakeWinePrefix;
using testing_support::MakeFolder;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// A status of -1 stands for a program that could not be started or did not exit by itself, for
// instance one ended by a signal. No test expects it, so a crash cannot pass for a result.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class LogFolderCommand : public ::testing::Test {
protected:
    // The prefix folder is named to the program in each run but not made here; a test that wants a
    // game in it makes its own.
    void SetUp() override {
        MakeFolder(temp / "bin");
        MakeFolder(temp / "home");
        // A copy, not a link: the program finds its folder through /proc/self/exe.
        std::filesystem::copy_file(BATTLELOG_EXE, program);
    }

    // Runs the copy with `args`, HOME and WINEPREFIX in the temporary folder
    // and no XDG_CONFIG_HOME; the rest of the environment is passed on (the
    // sanitizers read theirs from it).
    Outcome Run(const std::vector<std::string>& args) const {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            // The old entries are left out rather than followed by new ones, because with a name
            // given twice it would be up to the program's C library which one counts.
            // XDG_CONFIG_HOME gets no new value, so it is unset for the program.
            if (!text.starts_with("HOME=") && !text.starts_with("WINEPREFIX=") &&
                !text.starts_with("XDG_CONFIG_HOME=")) {
                env.emplace_back(text);
            }
        }
        env.push_back("HOME=" + (temp / "home"));
        env.push_back("WINEPREFIX=" + (temp / "prefix"));

        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argvPointers;
        // The pointers are taken only once the vector of strings is complete: adding to it could
        // move the strings and leave earlier pointers dangling. Both pointer lists end with a
        // null, as posix_spawn requires.
        for (std::string& arg : argv) {
            argvPointers.push_back(arg.data());
        }
        argvPointers.push_back(nullptr);
        std::vector<char*> envPointers;
        for (std::string& entry : env) {
            envPointers.push_back(entry.data());
        }
        envPointers.push_back(nullptr);

        // Files instead of pipes, so the program cannot get stuck on a full pipe while we wait for
        // it to end. They are truncated on opening, as one test may call Run several times.
        const std::string outFile = temp / "stdout";
        const std::string errFile = temp / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        // The result is an error number, not errno, and 0 means that the program was started. The
        // file actions are no longer needed after the call, whichever way it went.
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                        argvPointers.data(), envPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome outcome;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot run " << program;
            return outcome;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The exit status is valid only for a normal exit, so that is asked first.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadFile(outFile);
        outcome.err = ReadFile(errFile);
        return outcome;
    }

    // Must stay before `program`, which is built from it: members are initialised in the order of
    // their declaration.
    TempFolder temp;
    const std::string program = temp / "bin/battlelog";
};

TEST_F(LogFolderCommand, PrintsTheSavedFolder) {
    const std::string saved = temp / "saved logs";
    MakeFolder(saved);
    // The lines end in CR LF, as from a Windows program. The CR must not end up in the folder's
    // name, and the space in "saved logs" must survive; the output is compared to the byte.
    WriteFile(temp / "bin/LogPath.INI", "[Logfile Path]\r\nDir=" + saved + "\r\n");
    const Outcome outcome = Run({"logfolder"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, saved + "\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(LogFolderCommand, PrintsTheGameFolderOfAPrefixAsWineWritesIt) {
    const FakeWinePrefix prefix(temp / "prefix");
    // "activision" is in small letters on disk but has a capital in the registry below. The
    // expected output has the spelling of the disk, so the folder must be looked up without regard
    // to case.
    MakeFolder(prefix.DriveC("Program Files (x86)/activision/Total War/Medieval - Total War/"
                             "logfiles"));
    // A raw string, so the backslashes are doubled by the registry file and not by C++. The game's
    // entry stands among other keys, with values of other types and one that runs over two lines,
    // all of which the reader has to get past. Its "Path" ends in a backslash, which must not show
    // in the result.
    prefix.SetSystemReg(R"([Software\\Classes\\.log] 1797907000
#time=1d9a0b1c2d3e4f5
@="txtfile"

[Software\\Microsoft\\Windows\\CurrentVersion] 1797907400
#time=1d9a0b1c2d3e4f5
"CommonFilesDir"="C:\\Program Files\\Common Files"
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesPath"=str(2):"%ProgramFiles%"

[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wordpad.exe] 1797907400
#time=1d9a0b1c2d3e4f5
@=str(2):"\"%ProgramFiles%\\Windows NT\\Accessories\\WORDPAD.EXE\""

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Medieval_TW.exe] 1797907496
#time=1d9a0b1c2d3e4f5
@="C:\\Program Files (x86)\\Activision\\Total War\\Medieval - Total War\\Medieval_TW.exe"
"Path"="C:\\Program Files (x86)\\Activision\\Total War\\Medieval - Total War\\"

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] 1797907400
#time=1d9a0b1c2d3e4f5
"Binary"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\
  17,18
"PATH"=str(2):"%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\wbem"
)");
    const Outcome outcome = Run({"logfolder"});
    EXPECT_EQ(outcome.status, 0);
    // The program prints the drive's real folder, so the expected path is resolved in the same way
    // before the rest is added.
    EXPECT_EQ(outcome.out, std::filesystem::canonical(prefix.DriveC("")).string() +
                               "/Program Files (x86)/activision/Total War/"
                               "Medieval - Total War/logfiles\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(LogFolderCommand, SaysSoWhenThereIsNoFolder) {
    // The registry is there but empty, and there is no settings file either, so both sources of a
    // folder come to nothing.
    FakeWinePrefix(temp / "prefix").SetSystemReg("");
    const Outcome outcome = Run({"logfolder"});
    EXPECT_EQ(outcome.status, 1);
    // The message goes to the error output alone, so a script that reads the output gets nothing
    // it could take for a folder.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Cannot find MTW folder\n");
    // Looking never writes a settings file.
    EXPECT_FALSE(testing_support::PathExists(temp / "bin/LogPath.INI"));
}

TEST_F(LogFolderCommand, HelpAndUsageErrors) {
    const Outcome help = Run({"logfolder", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: battlelog logfolder\n")) << help.out;

    const Outcome extra = Run({"logfolder", "/some/folder"});
    // Status 2 is for wrong usage, apart from the 1 for a folder not found. The usage text then
    // goes to the error output, while --help prints it to the normal one.
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");
    EXPECT_NE(extra.err.find("unexpected argument '/some/folder'"), std::string::npos);
    EXPECT_NE(extra.err.find("Usage: battlelog logfolder"), std::string::npos);

    // The program's general help has to list the command too.
    const Outcome overview = Run({"--help"});
    EXPECT_NE(overview.out.find("logfolder"), std::string::npos);
}

} // namespace
