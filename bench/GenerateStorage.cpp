// Writes a synthetic games storage of N game folders into an empty or missing folder, the same
// storage for the same N and seed on every machine.
//
//   tarnwick-bench-generate [--stale] FOLDER N [SEED]
//
// With --stale every launcher is stale and its folder holds a newer archive, so that a pass
// rewrites all N of them.
//
// The mix, per folder: about half the Exec paths name their archive; a quarter are stale and the
// folder holds a newer archive; some are stale with no archive that matches "*.7z"; some folders
// have no desktop entry file; some Exec values do not name the folder; about one name in five
// holds blanks. Every desktop entry file is of the length real ones have: a dozen keys and a
// [Desktop Action] group.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The generator's own random numbers: std::mt19937 output is fixed by the standard, its
// distributions are not, so values are taken from the raw output.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::uint32_t Below(std::uint32_t bound) {
        // xorshift64*: small, fast and the same everywhere.
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::uint32_t>((state_ * 2685821657736338717ULL) >> 32) % bound;
    }

private:
    std::uint64_t state_;
};

const char* const kWords[] = {"Star",   "Dungeon", "Racer",  "Pilot", "Quest",  "Legend",
                              "Castle", "Shadow",  "Galaxy", "Tiny",  "Mega",   "Island",
                              "Puzzle", "Knight",  "Rocket", "Dream", "Frozen", "Empire"};
constexpr std::uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

void Fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        Fail(path);
    }
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        Fail(path);
    }
}

std::string DesktopEntry(const std::string& title, const std::string& exec,
                         const std::string& actionExec) {
    return "[Desktop Entry]\n"
           "Version=1.0\n"
           "Type=Application\n"
           "Name=" +
           title +
           "\n"
           "Name[de]=" +
           title +
           " (Deutsch)\n"
           "GenericName=Game\n"
           "Comment=Starts " +
           title +
           " from its archive\n"
           "TryExec=runner\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=applications-games\n"
           "Terminal=false\n"
           "Categories=Game;ArcadeGame;\n"
           "Keywords=arcade;retro;classic;\n"
           "StartupNotify=false\n"
           "Actions=Windowed;\n"
           "\n"
           "[Desktop Action Windowed]\n"
           "Name=Play in a window\n"
           "Exec=" +
           actionExec + "\n";
}

// The archive path as an Exec value writes it: quoted where the folder name holds a blank.
std::string Token(const std::string& folder, const std::string& archive) {
    const std::string path = folder + "/" + archive;
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    const bool allStale = argc > 1 && std::string(argv[1]) == "--stale";
    if (allStale) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: tarnwick-bench-generate [--stale] FOLDER N [SEED]\n";
        return 2;
    }
    std::string root = argv[1];
    if (root.back() != '/') {
        root += '/';
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    Random random(argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 20240601);
    ::mkdir(root.c_str(), 0755);

    for (long i = 0; i < count; ++i) {
        const char* first = kWords[random.Below(kWordCount)];
        const char* second = kWords[random.Below(kWordCount)];
        const char separator = random.Below(5) == 0 ? ' ' : '-';
        const std::string number = std::to_string(100000 + i);
        const std::string folder = std::string(first) + separator + second + separator + number;
        const std::string title = std::string(first) + " " + second + " " + number;
        const std::string dir = root + folder + "/";
        MakeFolder(dir);

        const std::uint32_t drawn = random.Below(100);
        const std::uint32_t kind = allStale ? 50 : drawn;
        const std::string current = number + ".7z";
        const std::string stale = number + "-old.7z";
        std::string exec;
        if (kind < 50) {  // the path names its archive
            exec = "runner " + Token(folder, current) + " --full";
            WriteFile(dir + current, "");
        } else if (kind < 75) {  // stale, and a newer archive is there
            exec = "runner " + Token(folder, stale) + " --full";
            WriteFile(dir + number + " v2.7z", "");
        } else if (kind < 85) {  // stale, and no archive matches the mask
            exec = "runner " + Token(folder, stale);
            WriteFile(dir + number + ".zip", "");
        } else if (kind < 93) {  // no desktop entry file
            WriteFile(dir + current, "");
            continue;
        } else {  // the Exec value does not name the folder
            exec = "runner --menu " + number;
            WriteFile(dir + current, "");
        }
        WriteFile(dir + folder + ".desktop",
                  DesktopEntry(title, exec, "runner " + Token(folder, current) + " --windowed"));
    }
    return 0;
}
