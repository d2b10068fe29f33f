// Judges recovery passes by what GLib would launch: over random storages, every launcher that GLib
// can read before a pass runs the same argument vector afterwards, but for the one path argument
// (or the path after an option's "="), which names the folder's archive instead of a missing
// file. A launcher whose path names an existing file is never rewritten.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "LoggedRuns.h"
#include "RecordingLog.h"
#include "TempFolder.h"
#include "recovery/RecoveryPass.h"

namespace {

using Arguments = std::vector<std::string>;

// The seed of every run; TARNWICK_PROPERTY_SEED sets another one to look further.
unsigned Seed() {
    const char* seed = std::getenv("TARNWICK_PROPERTY_SEED");
    return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20261216u;
}
constexpr int kRounds = 12;
constexpr int kFoldersPerRound = 50;

// The Exec line with its field codes expanded as GIO expands them for a launch without files:
// "%%" is "%", "%c" the quoted name, "%k" the quoted file name, "%i" nothing here (no Icon key),
// and every other code nothing; a "%" that ends the line stays.
std::string ExpandFieldCodes(const std::string& exec, const std::string& name,
                             const std::string& file) {
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            expanded += exec[i];
            continue;
        }
        const char code = exec[++i];
        const std::string* quoted = code == 'c' ? &name : code == 'k' ? &file : nullptr;
        if (code == '%') {
            expanded += '%';
        } else if (quoted != nullptr) {
            gchar* text = g_shell_quote(quoted->c_str());
            expanded += text;
            g_free(text);
        }
    }
    return expanded;
}

std::optional<Arguments> ParseArguments(const std::string& line) {
    gint count = 0;
    gchar** vector = nullptr;
    if (!g_shell_parse_argv(line.c_str(), &count, &vector, nullptr)) {
        return std::nullopt;
    }
    Arguments arguments(vector, vector + count);
    g_strfreev(vector);
    return arguments;
}

// The argument vector GIO would launch for the desktop entry file `file`: the key file read by
// GKeyFile, the Exec line checked as GIO checks it on loading, then expanded and split. Nothing
// when GLib refuses the file or the line. (GIO also looks the program up in PATH, which is no
// matter of the path argument.)
std::optional<Arguments> LaunchArguments(const std::string& file) {
    GKeyFile* keys = g_key_file_new();
    std::optional<Arguments> arguments;
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP,
                                            G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        gchar* name = g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP,
                                                   G_KEY_FILE_DESKTOP_KEY_NAME, nullptr, nullptr);
        if (exec != nullptr && exec[0] != '\0' && ParseArguments(exec)) {
            arguments = ParseArguments(ExpandFieldCodes(exec, name ? name : "", file));
        }
        g_free(name);
        g_free(exec);
    }
    g_key_file_free(keys);
    return arguments;
}

// True when the Exec value `raw` holds a backslash that the key file does not read as an escape
// and that stands before an ordinary character (or ends the value): the Windows shape
// "Alpha\old.7z". GKeyFile flags the value and GIO still launches it, reading "\o" as "o"; the
// tool reads that backslash as the path delimiter it was written as, so such values are left out.
bool HoldsWindowsDelimiter(const std::string& raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            continue;
        }
        if (i + 1 == raw.size()) {
            return true;
        }
        if (std::string("snrt\\").find(raw[i + 1]) != std::string::npos) {
            ++i;
        } else if (std::string(" \t\n\"'><~|&;$*?#()`").find(raw[i + 1]) == std::string::npos) {
            return true;
        }
    }
    return false;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// True when `argument` is a path of `folder` on its own, after an option's "=" or after the
// storage's root, and names an existing file below `root`.
bool NamesExistingFile(const std::string& argument, const std::string& folder,
                       const std::string& root) {
    const std::string head = folder + "/";
    for (std::size_t at = argument.find(head); at != std::string::npos;
         at = argument.find(head, at + 1)) {
        if ((at == 0 || argument[at - 1] == '=' || argument[at - 1] == '/') &&
            at + head.size() < argument.size() && IsFile(root + argument.substr(at))) {
            return true;
        }
    }
    return false;
}

// True when `after` is `before` with one path of `folder` in one argument, at its start or after
// "=", "/" or a blank, replaced by the folder, "/" and `archive`; the replaced path names no file
// (it may name the folder itself).
bool ReplacesOnePath(const Arguments& before, const Arguments& after, const std::string& folder,
                     const std::string& archive, const std::string& root) {
    if (before.size() != after.size()) {
        return false;
    }
    std::size_t changed = before.size();
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            if (changed != before.size()) {
                return false;
            }
            changed = i;
        }
    }
    if (changed == before.size()) {
        return false;
    }
    const std::string& old = before[changed];
    const std::string& now = after[changed];
    const std::string head = folder + "/";
    const std::string replacement = head + archive;
    for (std::size_t at = old.find(head); at != std::string::npos; at = old.find(head, at + 1)) {
        if (at > 0 && std::string("=/ \t\n").find(old[at - 1]) == std::string::npos) {
            continue;
        }
        if (now.compare(0, at, old, 0, at) != 0 ||
            now.compare(at, replacement.size(), replacement)) {
            continue;
        }
        const std::string tail = now.substr(at + replacement.size());
        if (old.size() < at + head.size() + tail.size() ||
            old.compare(old.size() - tail.size(), tail.size(), tail) != 0 ||
            (!tail.empty() && std::string(" \t\n").find(tail[0]) == std::string::npos)) {
            continue;
        }
        if (!IsFile(root + old.substr(at, old.size() - tail.size() - at))) {
            return true;
        }
    }
    return false;
}

// ---- Random storages.

class StorageMaker {
public:
    explicit StorageMaker(unsigned seed) : random_(seed) {}

    bool Chance(std::size_t percent) { return Below(100) < percent; }
    std::size_t Below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[Below(items.size())];
    }

    // A name of a file or folder: letters, and now and then the characters that Exec values
    // treat specially or that are no UTF-8.
    std::string Name() {
        static const std::vector<std::string> special = {
            " ", "\"", "'",  "%",    "#",        "\\", "=", "$", "&",
            "(", ";",  "\t", "\xFF", "\xC3\xA4", "%u", "*", "`", "\xC3"};
        std::string name;
        for (std::size_t i = 1 + Below(3); i > 0; --i) {
            name += Chance(30) ? Pick(special) : std::string(1, "abcGHx19"[Below(8)]);
        }
        return name;
    }

    // `path` in one of the spellings of an Exec argument; the text GLib's shell parser would see.
    std::string Spell(const std::string& path) {
        std::string spelled;
        switch (Below(5)) {
            case 0:  // as it stands
                for (const char c : path) {
                    spelled += c == '%' && Chance(80) ? std::string("%%") : std::string(1, c);
                }
                return spelled;
            case 1:  // unquoted, reserved characters escaped
                for (const char c : path) {
                    if (c == '%') {
                        spelled += "%%";
                    } else {
                        if (std::string(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos) {
                            spelled += '\\';
                        }
                        spelled += c;
                    }
                }
                return spelled;
            case 2:  // in double quotes
            case 3:
                spelled = "\"";
                for (const char c : path) {
                    if (std::string("\"`$\\").find(c) != std::string::npos) {
                        spelled += '\\';
                    }
                    spelled += c == '%' ? std::string("%%") : std::string(1, c);
                }
                return spelled + "\"";
            default:  // in single quotes, or quoting only the folder
                if (Chance(50)) {
                    return "'" + path + "'";
                }
                return "\"" + path.substr(0, path.find('/')) + "\"" + path.substr(path.find('/'));
        }
    }

    // The text of the shell layer with the key file's escapes put in. A backslash before a blank
    // or a reserved character is now and then left single, as GLib keeps it.
    std::string KeyFileEscape(const std::string& text) {
        std::string raw;
        bool single = false;  // the backslash before was left single: this character stays
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const bool plain = single;
            single = false;
            const bool beforeReserved =
                i + 1 < text.size() &&
                std::string(" \"'><~|&;$*?#()`").find(text[i + 1]) != std::string::npos;
            switch (c) {
                case '\\':
                    single = beforeReserved && Chance(40);
                    raw += single ? "\\" : "\\\\";
                    break;
                case ' ':
                    raw += !plain && Chance(25) ? "\\s" : " ";
                    break;
                case '\t':
                    raw += Chance(50) ? "\\t" : "\t";
                    break;
                case '\n':
                    raw += "\\n";
                    break;
                case '\r':
                    raw += "\\r";
                    break;
                default:
                    raw += c;
                    break;
            }
        }
        return raw;
    }

    // An Exec value that names `path`, a path below `root`.
    std::string Exec(const std::string& path, const std::string& root) {
        static const std::vector<std::string> fieldCodes = {"%f", "%u", "%F", "%U", "%c", "%d"};
        static const std::vector<std::string> separators = {" ", "\t", "\n", "  "};
        std::string argument =
            (Chance(20) ? "--rom=" : "") + Spell((Chance(10) ? root : "") + path);
        if (Chance(25)) {
            argument += Pick(fieldCodes);
        }
        std::string text;
        if (Chance(15)) {
            // A command for a shell, the path inside its quotes.
            std::string inner;
            for (const char c : path) {
                if (std::string("\"`$\\").find(c) != std::string::npos) {
                    inner += '\\';
                }
                inner += c == '%' ? std::string("%%") : std::string(1, c);
            }
            text = "sh -c \"runner " + inner + (Chance(50) ? " --full %f\"" : "\"");
        } else {
            text = "runner" + Pick(separators) + argument;
            if (Chance(50)) {
                text += Pick(separators) + (Chance(30) ? Pick(fieldCodes) : "--x");
            }
        }
        std::string raw = KeyFileEscape(text);
        if (Chance(5)) {
            // The Windows shape: a lone backslash between folder and file.
            const std::size_t slash = raw.find('/');
            if (slash != std::string::npos) {
                raw[slash] = '\\';
            }
        }
        return raw;
    }

private:
    std::mt19937 random_;
};

struct Launcher {
    std::string folder;
    std::string entry;    // path of the desktop entry file
    std::string archive;  // the one file of the folder that matches "*.7z", if any
    std::optional<Arguments> before;
    std::string content;
};

TEST(LaunchArgumentsPropertyTest, APassChangesOnlyTheStalePathOfALauncher) {
    StorageMaker make(Seed());
    int launchable = 0;
    int rewritten = 0;
    int rewrittenLaunchable = 0;
    for (int round = 0; round < kRounds; ++round) {
        TempFolder storage;
        std::vector<Launcher> launchers;
        std::set<std::string> folders;
        for (int i = 0; i < kFoldersPerRound; ++i) {
            const std::string folder = make.Name();
            if (folder == "." || folder == ".." || folder.front() == '.' ||
                folder.find('.') != std::string::npos || !folders.insert(folder).second) {
                continue;
            }
            const std::string old = (make.Chance(10) ? "disc1/" : "") + make.Name() +
                                    (make.Chance(85) ? ".7z" : ".iso");
            Launcher launcher;
            launcher.folder = folder;
            launcher.entry = storage.Path() + folder + "/" + folder + ".desktop";
            const std::string exec = make.Exec(folder + "/" + old, storage.Path());
            launcher.content =
                "[Desktop Entry]\nType=Application\nName=Game\nExec=" + exec + "\nIcon=game\n";
            storage.Write(folder + "/" + folder + ".desktop", launcher.content);
            switch (make.Below(3)) {
                case 0:
                    storage.Write(folder + "/" + old, "");
                    if (old.size() > 3 && old.compare(old.size() - 3, 3, ".7z") == 0) {
                        launcher.archive = old;
                    }
                    break;
                case 1:
                    launcher.archive = make.Name() + ".7z";
                    if (launcher.archive != old) {
                        storage.Write(folder + "/" + launcher.archive, "");
                        break;
                    }
                    [[fallthrough]];
                default:
                    launcher.archive.clear();
                    storage.Write(folder + "/readme.txt", "");
                    break;
            }
            if (!HoldsWindowsDelimiter(exec)) {
                launcher.before = LaunchArguments(launcher.entry);
            }
            launchers.push_back(launcher);
        }

        RecordingLog log;
        tarnwick::RunRecoveryPass(storage.Path(), "*.7z", log, tarnwick::RecoveryMode::Repair);

        for (const Launcher& launcher : launchers) {
            const std::string content =
                storage.Read(launcher.folder + "/" + launcher.folder + ".desktop");
            const bool changed = content != launcher.content;
            rewritten += changed ? 1 : 0;
            if (!launcher.before) {
                continue;
            }
            ++launchable;
            const Arguments& before = *launcher.before;
            SCOPED_TRACE("folder \"" + launcher.folder + "\"\nbefore: " + launcher.content +
                         "after:  " + content);
            if (!changed) {
                continue;
            }
            ++rewrittenLaunchable;
            for (const std::string& argument : before) {
                EXPECT_FALSE(NamesExistingFile(argument, launcher.folder, storage.Path()))
                    << "rewritten although \"" << argument << "\" names a file";
            }
            const std::optional<Arguments> after = LaunchArguments(launcher.entry);
            if (!after) {
                ADD_FAILURE() << "GLib refuses the launcher after the pass";
                continue;
            }
            EXPECT_TRUE(
                ReplacesOnePath(before, *after, launcher.folder, launcher.archive, storage.Path()))
                << "the arguments changed otherwise than in the one path";
        }
    }
    std::cout << launchable << " launchers that GLib reads, " << rewrittenLaunchable
              << " of them rewritten; " << rewritten << " rewritten in all\n";
    // The storages must hold enough launchers of each kind for the property to say something.
    EXPECT_GT(launchable, kRounds * kFoldersPerRound / 4);
    EXPECT_GT(rewrittenLaunchable, launchable / 10);
}

}  // namespace
