#pragma once

#include <vector>

#include "base/AnsiString.h"

namespace tarnwick {

// The arguments in a raw command-line text, as Windows hands it to a program: the first item, the
// program as it was invoked, is split off and skipped. Before each item, characters with codes 1
// to 32 are skipped, and so is a pair of double quotes standing at its start, so an empty quoted
// argument counts as nothing. An item runs to the first character with a code of 32 or less
// outside double quotes; a double quote opens a stretch that runs to the next one or to the end
// of the text, and the quotes themselves are dropped. The text is stepped by characters of the
// code page. Gives the arguments found before the first empty one, which is where the text ends.
std::vector<AnsiString> SplitCommandLine(const AnsiString& commandLine);

// The arguments that the running program was started with, without the program itself. On Linux
// they come already split in `argv`: an empty argument counts as nothing and the later ones move
// up. On Windows the process's command-line text is split by SplitCommandLine and `argv` is not
// used.
std::vector<AnsiString> CommandLineArguments(int argc, const char* const argv[]);

// Lets a console show the text the program writes to standard output and error as it is: on
// Windows the console takes the tool's code page (UTF-8 where the manifest is honoured) instead
// of the OEM one; nothing on Linux, nor where the output is no console.
void PrepareConsoleOutput();

}  // namespace tarnwick
