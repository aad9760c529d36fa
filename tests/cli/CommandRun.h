// A battlelog command run in this process as a user runs one: its
// arguments, the folder it runs in, a cache of its own and the width of the
// terminal, if any; its status and what it wrote to out and err.
#pragma once

#include "CommandIo.h"
#include "CommandOutcome.h"
#include "Commands.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace commandtest {

namespace fs = std::filesystem;

struct Place {
    explicit Place(fs::path in = {}, std::string cache = {}, std::size_t columns = cli::kWholeWidth)
        : folder(std::move(in)), cacheFile(std::move(cache)), width(columns) {}

    // Where relative paths are taken from; empty for the current folder.
    fs::path folder;
    // The cache's file; empty for the user's.
    std::string cacheFile;
    // A terminal's width, or cli::kWholeWidth for a file or a pipe.
    std::size_t width = cli::kWholeWidth;
    // Every write to out fails, as on a full disk.
    bool outFails = false;
    // Err is a terminal, whose progress line waits by `clock` (the real
    // clock when empty).
    bool errIsTerminal = false;
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Runs `battlelog ARGS` (ARGS[0] the command) in-process.
inline Outcome Run(const std::vector<std::string>& args, const Place& place = Place()) {
    Outcome outcome;
    cli::StringStream out;
    cli::StringStream err;
    if (place.outFails) {
        out.failWith("No space left on device");
    }
    cli::CommandIo io(out, err);
    io.outIsTerminal = place.width != cli::kWholeWidth;
    io.width = place.width;
    io.cacheFile = place.cacheFile;
    io.errIsTerminal = place.errIsTerminal;
    io.clock = place.clock;
    const cli::Command command = args.empty() ? nullptr : cli::FindCommand(args.front());
    if (command == nullptr) {
        return outcome;
    }
    const std::vector<std::string_view> rest(args.begin() + 1, args.end());
    const fs::path was = fs::current_path();
    if (!place.folder.empty()) {
        fs::current_path(place.folder);
    }
    outcome.status = command(io, rest);
    fs::current_path(was);
    outcome.out = out.text();
    outcome.err = err.text();
    return outcome;
}

// `text` with Windows' "\" between folders (written "\\" in JSON) as "/",
// so that one golden file serves both systems.
inline std::string Slashed(std::string text) {
#ifdef _WIN32
    for (std::size_t at = 0; (at = text.find("\\\\", at)) != std::string::npos; ++at) {
        text.replace(at, 2, "/");
    }
    std::replace(text.begin(), text.end(), '\\', '/');
#endif
    return text;
}

} // namespace commandtest
