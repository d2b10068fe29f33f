// Times the pass over one game folder whose launcher holds a great many action groups, each with
// a quoted Exec value with blanks: half of them name the launcher's stale archive path (and are
// rewritten with it), half a path of their own (each looked up). The desktop entry size limit
// is lifted so that launchers above it can be timed too.
//
//   tarnwick-bench-launcher WORK_FOLDER GROUPS
//
// Prints "DRY_SECONDS REPAIR_SECONDS FILE_BYTES": the wall time of a dry run and of a repair
// (with its journal), each the median of three runs over a fresh storage, after an untimed one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "recovery/RecoveryPass.h"
#include "recovery/RepairExecEntry.h"

namespace {

namespace fs = std::filesystem;

class CountingSink : public tarnwick::OutcomeSink {
public:
    void PassStarted(const tarnwick::PassStart&) override {}
    void FolderDone(const tarnwick::FolderOutcome& outcome) override {
        recovered += outcome.kind == tarnwick::Outcome::Changed ||
                     outcome.kind == tarnwick::Outcome::WouldChange;
    }
    void PassEnded(const tarnwick::PassSummary&) override {}

    int recovered = 0;
};

std::size_t MakeStorage(const fs::path& root, int groups) {
    fs::remove_all(root);
    fs::create_directories(root / "Game");
    std::ofstream(root / "Game" / "new game.7z") << "";
    std::string text =
        "[Desktop Entry]\nType=Application\nName=Game\nExec=runner \"Game/old "
        "game.7z\" --full\n";
    for (int i = 0; i < groups; ++i) {
        const std::string n = std::to_string(i);
        text += "[Desktop Action a" + n + "]\nName=Part " + n + "\nExec=runner \"Game/" +
                (i % 2 == 0 ? std::string("old game") : "disc " + n + " of many") +
                ".7z\" --part=" + n + "\n";
    }
    std::ofstream(root / "Game" / "Game.desktop", std::ios::binary) << text;
    return text.size();
}

double TimedPass(const fs::path& root, int groups, tarnwick::RecoveryMode mode) {
    MakeStorage(root, groups);
    tarnwick::PassSettings settings;
    settings.RootPath = root.string() + "/";
    settings.FileMask = "*.7z";
    settings.Mode = mode;
    settings.Jobs = 1;
    settings.DesktopEntryLimit = tarnwick::kAnyFileSize;
    CountingSink sink;
    const auto start = std::chrono::steady_clock::now();
    tarnwick::RunRecoveryPass(settings, sink);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (sink.recovered != 1) {
        std::fprintf(stderr, "tarnwick-bench-launcher: the pass recovered %d paths, not 1\n",
                     sink.recovered);
        std::exit(1);
    }
    return took.count();
}

double Median(const fs::path& root, int groups, tarnwick::RecoveryMode mode) {
    TimedPass(root, groups, mode);
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        times.push_back(TimedPass(root, groups, mode));
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnwick-bench-launcher WORK_FOLDER GROUPS\n");
        return 2;
    }
    const fs::path root = fs::path(argv[1]) / "launcher";
    const int groups = std::atoi(argv[2]);
    const double dry = Median(root, groups, tarnwick::RecoveryMode::DryRun);
    const double repair = Median(root, groups, tarnwick::RecoveryMode::Repair);
    const std::size_t bytes = MakeStorage(root, groups);
    fs::remove_all(root);
    std::printf("%.6f %.6f %zu\n", dry, repair, bytes);
    return 0;
}
