/*
 * Exercises the free functions that remember one registered section and file name and then read or
 * write single values through them. That registration outlives a call, so the fixture clears it
 * around every test. Tests register a section and a path in a temporary folder, read or write, and
 * then compare the result, the file's bytes or the captured messages.
 */
#include "TestSupport.h"
#include "platform/MessageBox.h"
#include "settings/Module_INI.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

class ModuleIni : public ::testing::Test {
protected:
    void SetUp() override { settings::ResetIniRegistration(); }
    void TearDown() override { settings::ResetIniRegistration(); }

    TempFolder temp;
    platform::MessageCapture messages;
};

const platform::Message kNotRegistered{"[Section] and FileName Not Registered in Private.Ini!",
                                       "IniFile Logic Error", platform::MessageIcon::Critical};

TEST_F(ModuleIni, UseBeforeRegistrationIsReportedAndAnswersNothing) {
    EXPECT_EQ(settings::ReadIniValue("Dir", "fallback"), "");
    EXPECT_EQ(settings::WriteIniValue("Dir", "/x"), 0);
    // The read and the write report separately, so two refused calls leave two equal messages.
    EXPECT_EQ(messages.messages(),
              (std::vector<platform::Message>{kNotRegistered, kNotRegistered}));
    EXPECT_FALSE(settings::IniRegistered());
}

TEST_F(ModuleIni, RegistrationTrimsSpacesOnly) {
    EXPECT_EQ(settings::RegisterIniFile("  Logfile Path  ", " " + (temp / "a.ini") + " "), 1);
    EXPECT_TRUE(settings::IniRegistered());
    EXPECT_EQ(settings::IniSection(), "Logfile Path");
    EXPECT_EQ(settings::IniFileName(), temp / "a.ini");
    // Registering again replaces the earlier pair, and tabs at the ends stay part of the section
    // name.
    settings::RegisterIniFile("\tS\t", "f");
    EXPECT_EQ(settings::IniSection(), "\tS\t");
}

TEST_F(ModuleIni, ReadGivesTheValueOrTheDefault) {
    const std::string path = temp / "LogPath.INI";
    WriteFile(path, "[Logfile Path]\r\nDir=/games/logs\r\nEmpty=\r\n");
    settings::RegisterIniFile(" Logfile Path ", path);
    EXPECT_EQ(settings::ReadIniValue("Dir", "d"), "/games/logs");
    EXPECT_EQ(settings::ReadIniValue("Other", "d"), "d");
    EXPECT_EQ(settings::ReadIniValue("Other", ""), "");
    // A key that is present but empty answers with its empty value; the default is for a key or
    // file that is absent.
    EXPECT_EQ(settings::ReadIniValue("Empty", "d"), "");
    settings::RegisterIniFile("Logfile Path", temp / "absent.ini");
    EXPECT_EQ(settings::ReadIniValue("Dir", "d"), "d");
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ModuleIni, ReadGivesALongValueWhole) {
    const std::string path = temp / "LogPath.INI";
    // The value is 602 characters long (1 + 300 + 1 + 300), so a read through a small fixed buffer
    // would cut it.
    const std::string folder = "/" + std::string(300, 'f') + "/" + std::string(300, 'g');
    WriteFile(path, "[Logfile Path]\nDir=" + folder + "\n");
    settings::RegisterIniFile("Logfile Path", path);
    EXPECT_EQ(settings::ReadIniValue("Dir", ""), folder);
}

TEST_F(ModuleIni, WriteAddsTheSectionAndKeepsTheRest) {
    const std::string path = temp / "LogPath.INI";
    WriteFile(path, "; kept\n[Other]\nDir=/other\n");
    settings::RegisterIniFile("Logfile Path", path);
    // Nonzero means success. The same key in [Other] must stay as it is, because the write belongs
    // to the registered section.
    EXPECT_NE(settings::WriteIniValue("Dir", "/games/logs"), 0);
    EXPECT_EQ(ReadFile(path), "; kept\n[Other]\nDir=/other\n[Logfile Path]\nDir=/games/logs\n");
    EXPECT_EQ(settings::ReadIniValue("Dir", ""), "/games/logs");
}

TEST_F(ModuleIni, WriteCreatesAMissingFileButNotItsFolder) {
    settings::RegisterIniFile("S", temp / "new.ini");
    EXPECT_NE(settings::WriteIniValue("k", "v"), 0);
    EXPECT_EQ(ReadFile(temp / "new.ini"), "[S]\nk=v\n");
    settings::RegisterIniFile("S", temp / "missing/new.ini");
    // A failed write answers 0 without a message; the message is for a call made before
    // registration.
    EXPECT_EQ(settings::WriteIniValue("k", "v"), 0);
    EXPECT_TRUE(messages.messages().empty());
}

} // namespace
