#include "app/InstalledProgram.h"

#include <cstdlib>
#include <optional>

namespace tarnwick {

namespace {

// `path` as a comparable Windows path: "/" as "\", the extended prefix taken off, ASCII letters
// in lower case, and one "\" at the end. Nothing for a path that is not absolute ("C:\..." or
// "\\server\share\...").
std::optional<AnsiString> ComparableWindowsPath(AnsiString path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (path.starts_with("\\\\?\\unc\\")) {
        path = "\\\\" + path.substr(8);
    } else if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        path = path.substr(4);
    }
    while (path.ends_with("\\")) {
        path.pop_back();
    }
    const bool drive = path.size() >= 2 && path[0] >= 'a' && path[0] <= 'z' && path[1] == ':' &&
                       (path.size() == 2 || path[2] == '\\');
    const bool share = path.starts_with("\\\\") && path.size() > 2 && path[2] != '\\';
    if (!drive && !share) {
        return std::nullopt;
    }
    return path + '\\';
}

}  // namespace

bool IsInstalledProgramFolder(const AnsiString& folder) {
#ifdef _WIN32
    return IsWindowsProgramFolder(folder, ProgramFilesFolders());
#else
    return IsLinuxProgramFolder(folder);
#endif
}

bool IsLinuxProgramFolder(const AnsiString& folder) {
    const AnsiString path = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    for (const char* system : {"/bin/", "/sbin/"}) {
        if (path == system) {
            return true;
        }
    }
    for (const char* tree : {"/usr/", "/opt/", "/snap/", "/app/", "/nix/"}) {
        // The tree's own top is no program folder, but anything below it is.
        const AnsiString top(tree);
        if (path.size() > top.size() && path.compare(0, top.size(), top) == 0) {
            return true;
        }
    }
    return false;
}

bool IsWindowsProgramFolder(const AnsiString& folder, const std::vector<AnsiString>& programFiles) {
    const std::optional<AnsiString> path = ComparableWindowsPath(folder);
    if (!path) {
        return false;
    }
    for (const AnsiString& programs : programFiles) {
        const std::optional<AnsiString> top = ComparableWindowsPath(programs);
        // A drive's root holds everything of the drive: it names no folder of programs.
        if (!top || (top->size() == 3 && (*top)[1] == ':')) {
            continue;
        }
        if (path->starts_with(*top)) {
            return true;
        }
    }
    return false;
}

std::vector<AnsiString> ProgramFilesFolders() {
    std::vector<AnsiString> folders;
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            folders.emplace_back(value);
        }
    }
    return folders;
}

}  // namespace tarnwick
