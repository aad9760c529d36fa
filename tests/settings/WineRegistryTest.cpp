/*
 * Checks the reading of string values from a Wine registry file, first as text in a stream, then
 * as a file on disk. The parameterized test feeds in whole hives, put together from a header, key
 * lines and value lines, and compares the answer with the expected UTF-16 text or nullopt. The
 * file tests go by path instead: one reads a hive that appears only after the reader was made, the
 * other reads special files in a child process, since they could block or never end.
 */
#include "platform/WineRegistry.h"

#include "TestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace {

using platform::WineRegistry;

// The first line is what marks the text as a registry: the case "NotARegistryFile" begins
// differently and must give nothing, although its key and value would match.
const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                            "#arch=win64\n\n";

struct HiveCase {
    const char* name;
    std::string hive; // the whole file
    // Key and value names are given unescaped, so a key has single backslashes here and doubled
    // ones in the hive. An empty value name asks for the "@" line.
    const char* key;
    const char* value;
    // nullopt means that there is no string to give: the value is missing, malformed, too long or
    // of another type. An empty string would be a different answer.
    std::optional<std::u16string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HiveCase& c, std::ostream* os) {
    *os << c.name;
}

class WineRegistryRead : public ::testing::TestWithParam<HiveCase> {};

TEST_P(WineRegistryRead, ReadsStringValuesAsWineWritesThem) {
    const HiveCase& c = GetParam();
    std::istringstream in(c.hive);
    EXPECT_EQ(WineRegistry::ReadString(in, c.key, c.value), c.expected);
}

// Puts `body` straight under the key line, so its values belong to that key until the body opens
// another one. The number after the bracket is not part of the key's name.
std::string Key(const std::string& body) {
    return kHeader + "[Software\\\\Game] 1797907496\n" + body;
}

// Longer than any line the reader holds.
const std::string kHuge(100 * 1024, 'x');

// The texts pass through two levels of escapes, C++'s and then the hive's. In "Escapes", \101 is
// octal for 65, "A", and \x263a ends at "!", which is no hex digit. In "HexContinuedOverLines" the
// bytes 43,00 form one little-endian unit, 0x0043 or "C", and the closing 00,00 is dropped, while
// the str(7) value keeps its zeros. Its expected text is given with the length 4, as it would
// otherwise stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, WineRegistryRead,
    ::testing::Values(
        HiveCase{"Plain", Key("#time=1d9a0b1c2d3e4f5\n\"Path\"=\"C:\\\\Games\\\\MTW\"\n"),
                 "Software\\Game", "Path", u"C:\\Games\\MTW"},
        HiveCase{"StrForm", Key("\"Path\"=str:\"x\"\n"), "Software\\Game", "Path", u"x"},
        HiveCase{"ExpandString", Key("\"Path\"=str(2):\"C:\\\\Games\\\\M\\x00e9di\\xe9val\\\\\"\n"),
                 "Software\\Game", "Path", u"C:\\Games\\M\u00e9di\u00e9val\\"},
        HiveCase{"MultiStringKeepsItsZeros", Key("\"Path\"=str(7):\"a\\0b\\0\"\n"),
                 "Software\\Game", "Path", std::u16string(u"a\0b\0", 4)},
        HiveCase{"Escapes", Key("\"Path\"=\"q\\\"t\\tn\\nr\\r\\101\\x263a!\"\n"), "Software\\Game",
                 "Path", u"q\"t\tn\nr\rA\u263a!"},
        HiveCase{"HexContinuedOverLines",
                 Key("\"Path\"=hex(2):43,00,3a,00,5c,00,\\\n  41,00,00,00\n"), "Software\\Game",
                 "Path", u"C:\\A"},
        HiveCase{"HexWithoutZero", Key("\"Path\"=hex(1):41,00,42,00\n"), "Software\\Game", "Path",
                 u"AB"},
        HiveCase{"DefaultValue", Key("@=\"C:\\\\x.exe\"\n\"Path\"=\"p\"\n"), "Software\\Game", "",
                 u"C:\\x.exe"},
        HiveCase{"NamesIgnoreCase", Key("\"PATH\" = \"x\"\n"), "SOFTWARE\\game", "path", u"x"},
        HiveCase{"LastDefinitionWins",
                 Key("\"Path\"=\"1\"\n\n[Software\\\\Game] 2\n\"Path\"=\"2\"\n"), "Software\\Game",
                 "Path", u"2"},
        HiveCase{"EscapedBracketInKey", kHeader + "[Software\\\\A\\[1\\]] 1\n\"Path\"=\"x\"\n",
                 "Software\\A[1]", "Path", u"x"},
        HiveCase{"WindowsLineEnds",
                 "WINE REGISTRY Version 2\r\n\r\n[Software\\\\Game] 1\r\n\"Path\"=\"x\"\r\n",
                 "Software\\Game", "Path", u"x"},
        HiveCase{"Dword", Key("\"Path\"=dword:00000001\n"), "Software\\Game", "Path", std::nullopt},
        HiveCase{"Binary", Key("\"Path\"=hex:41,00\n"), "Software\\Game", "Path", std::nullopt},
        HiveCase{"UnterminatedString", Key("\"Path\"=\"C:\\\\Games\n"), "Software\\Game", "Path",
                 std::nullopt},
        HiveCase{"ValueOfASubkey", kHeader + "[Software\\\\Game\\\\Sub] 1\n\"Path\"=\"x\"\n",
                 "Software\\Game", "Path", std::nullopt},
        HiveCase{"ValueOfAnotherKey",
                 Key("\"Other\"=\"1\"\n") + "[Software\\\\Else] 1\n\"Path\"=\"x\"\n",
                 "Software\\Game", "Path", std::nullopt},
        HiveCase{"HugeLinesAreSkipped",
                 kHeader + "[Software\\\\Other] 1\n\"Big\"=\"" + kHuge + "\"\n" + kHuge +
                     "\n[Software\\\\Game] 1\n\"Path\"=\"x\"\n",
                 "Software\\Game", "Path", u"x"},
        HiveCase{"HugeKeyLineEndsTheKeyBeforeIt",
                 Key("\"Path\"=\"x\"\n") + "[Software\\\\" + kHuge + "] 1\n\"Path\"=\"y\"\n",
                 "Software\\Game", "Path", u"x"},
        HiveCase{"HugeValueReplacesAnEarlierOne",
                 Key("\"Path\"=\"x\"\n\"Path\"=\"" + kHuge + "\"\n"), "Software\\Game", "Path",
                 std::nullopt},
        HiveCase{"HugeHexValueOverManyLines",
                 Key("\"Path\"=hex(2):" +
                     [] {
                         std::string lines;
                         // Each pass adds 16 bytes, so the value grows to 320,000 bytes of text
                         // while each line stays short. A limit on the length of single lines
                         // would not stop it; the joined value has to be bounded too.
                         for (int i = 0; i < 20000; ++i) {
                             lines += "41,00,42,00,\\\n  ";
                         }
                         return lines + "00,00\n\"Other\"=\"o\"\n";
                     }()),
                 "Software\\Game", "Path", std::nullopt},
        HiveCase{"NotARegistryFile", "REGEDIT4\n[Software\\\\Game]\n\"Path\"=\"x\"\n",
                 "Software\\Game", "Path", std::nullopt}),
    [](const ::testing::TestParamInfo<HiveCase>& info) { return info.param.name; });

TEST(WineRegistryFile, ReadsTheHiveOfAPrefixAndToleratesItsAbsence) {
    const testing_support::TempFolder temp;
    const testing_support::FakeWinePrefix prefix(temp / "prefix");
    // Made before system.reg exists and asked again once it is written, so a missing file must not
    // be remembered as the answer.
    const WineRegistry registry = WineRegistry::ForPrefix(platform::WinePrefix(prefix.folder()));
    EXPECT_EQ(registry.ReadLocalMachineString("Software\\Game", "Path"), std::nullopt);
    prefix.SetSystemReg("[Software\\\\Game] 1\n\"Path\"=\"C:\\\\MTW\"\n");
    EXPECT_EQ(registry.ReadLocalMachineString("Software\\Game", "Path"), u"C:\\MTW");
}

TEST(WineRegistryFile, AnythingButARegularFileAnswersEmptyAtOnce) {
    const testing_support::TempFolder temp;
    const std::string path = temp / "system.reg";
    const std::pair<const char*, std::function<void()>> makers[] = {
        {"FIFO", [&] { testing_support::MakeFifo(path); }},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
        {"folder", [&] { testing_support::MakeFolder(path); }},
    };
    for (const auto& [what, make] : makers) {
        // The makers share one path, so the entry of the previous pass has to go first. This
        // removes the link itself, not /dev/zero, and does nothing on the first pass, when the
        // path is still free.
        std::filesystem::remove(path);
        make();
        // Opening a FIFO that has no writer can block, and /dev/zero never ends, so the read runs
        // in a child. True means that nullopt came back; a hang or a crash shows as another ending
        // instead of stopping the whole test run.
        EXPECT_EQ(testing_support::RunInChild([&path] {
                      return !WineRegistry(path).ReadLocalMachineString("Software\\Game", "Path");
                  }),
                  testing_support::ChildEnd::True)
            << what;
    }
}

} // namespace
