#include "platform/CommandLine.h"

#include <windows.h>

#include <optional>
#include <string_view>

#include "platform/windows/WideText.h"

namespace tarnwick {

namespace {

// The command line in the tool's text. A character that the code page cannot hold becomes "|",
// which no file name and no mask holds, so that an argument never names another file, as a
// best-fit look-alike would ("Ωmega" as "Omega").
AnsiString CommandLineText(std::wstring_view wide) {
    if (std::optional<AnsiString> exact = TextFromWide(wide)) {
        return *exact;
    }
    AnsiString text;
    for (std::size_t i = 0; i < wide.size();) {
        const std::size_t units =
            IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() && IS_LOW_SURROGATE(wide[i + 1]) ? 2
                                                                                               : 1;
        text += TextFromWide(wide.substr(i, units)).value_or("|");
        i += units;
    }
    return text;
}

}  // namespace

std::vector<AnsiString> CommandLineArguments(int /*argc*/, const char* const /*argv*/[]) {
    // The runtime's own splitting of argv follows other rules (a backslash before a quote
    // escapes it); the tool splits the process's command-line text itself.
    const wchar_t* const commandLine = ::GetCommandLineW();
    return SplitCommandLine(commandLine != nullptr ? CommandLineText(commandLine) : AnsiString());
}

void PrepareConsoleOutput() {
    // A redirected output is bytes, as they stand; the setting matters only to a console.
    ::SetConsoleOutputCP(::GetACP());
}

}  // namespace tarnwick
