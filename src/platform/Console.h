// The command line of a console program: its arguments as UTF-8, and
// standard output that passes bytes as written.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments after its own name, as UTF-8. On Windows they come
// from the UTF-16 command line (argv's code page would lose characters), and
// an argument holding "*" or "?" in its last part is replaced by the paths of
// the files and folders it matches, in byte order, or kept as it is when it
// matches none, as a Windows program's runtime does. Elsewhere the shell has
// done that: argv as given.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Sets standard output and standard error to pass bytes unchanged (on
// Windows, text mode would write every "\n" as "\r\n") and a Windows console
// to show UTF-8.
void UseBinaryConsole();

} // namespace platform
