/*
 * Serves single INI reads and writes against one process-wide registration of section and file,
 * which RegisterIniFile must set first. Nothing of the file is kept between calls: each read or
 * write loads it anew through ProfileFile, so changes made by others in between are seen.
 */
#include "Module_INI.h"

#include "ProfileFile.h"
#include "platform/MessageBox.h"

namespace settings {
namespace {

struct Registration {
    std::string section;
    std::string file;
    bool registered = false;
};

Registration& State() {
    static Registration state;
    return state;
}

// Only spaces go, not tabs. Text of nothing but spaces gives an empty view.
std::string_view TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::int16_t RegisterIniFile(std::string_view section, std::string_view file) {
    Registration& state = State();
    state.section = TrimSpaces(section);
    state.file = TrimSpaces(file);
    state.registered = true;
    return 1;
}

std::string ReadIniValue(std::string_view key, std::string_view defaultValue) {
    const Registration& state = State();
    if (!state.registered) {
        ReportIniNotRegistered();
        return {};
    }
    const auto profile = ProfileFile::Load(state.file);
    if (profile) {
        // A key that is present but empty returns here with empty text; the default is only for an
        // absent one.
        if (auto value = profile->Value(state.section, key)) {
            return std::move(*value);
        }
    }
    return std::string(defaultValue);
}

std::int16_t WriteIniValue(std::string_view key, std::string_view value) {
    const Registration& state = State();
    if (!state.registered) {
        ReportIniNotRegistered();
        return 0;
    }
    auto profile = ProfileFile::Load(state.file);
    // The order matters: Save runs only after a successful load and an accepted change, so a
    // failure in either leaves the file unwritten.
    if (!profile || !profile->SetValue(state.section, key, value) || !profile->Save(state.file)) {
        return 0;
    }
    return 1;
}

void ReportIniNotRegistered() {
    platform::ShowMessage("[Section] and FileName Not Registered in Private.Ini!",
                          "IniFile Logic Error", platform::MessageIcon::Critical);
}

// The reference is to the live state, so it shows later registrations too.
const std::string& IniSection() {
    return State().section;
}
const std::string& IniFileName() {
    return State().file;
}
bool IniRegistered() {
    return State().registered;
}

void ResetIniRegistration() {
    State() = Registration{};
}

} // namespace settings
