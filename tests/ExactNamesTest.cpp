// Game names in every script, and the look-alikes that best-fit mapping would turn into other
// names, repaired by the program itself with the same log on every system: the golden file
// holds it with "/", and on Windows each path shows "\" (and lines end in CR LF).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogLines.h"
#include "TempFolder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string Entry(const std::string& exec) {
    return "[Desktop Entry]\nName=Game\nExec=" + exec + "\n";
}

// Folder, the launcher's Exec value, its archives, and the value after the pass.
struct Game {
    std::string folder;
    std::string exec;
    std::vector<std::string> archives;
    std::string after;
};

const std::vector<Game> kGames = {
    {"Café", "runner Café/café-v1.7z --full", {"café-v2.7z"}, "runner Café/café-v2.7z --full"},
    // A look-alike of "Ωmega" stands beside it, and is never taken for it.
    {"Omega", "runner Omega/omega.7z", {"omega.7z"}, "runner Omega/omega.7z"},
    {"Ωmega", "runner Ωmega/ωmega-1.7z", {"ωmega-2.7z"}, "runner Ωmega/ωmega-2.7z"},
    {"Пример", "runner Пример/пример-1.7z", {"пример-2.7z"}, "runner Пример/пример-2.7z"},
    {"ポケモン",
     "runner ポケモン/ポケモン赤.7z",
     {"ポケモン緑.7z"},
     "runner ポケモン/ポケモン緑.7z"},
    {"🎮Quest", "runner 🎮Quest/quest-1.7z", {"quest-🎮.7z"}, "runner 🎮Quest/quest-🎮.7z"},
    // Fullwidth "\", "/" and """: characters of their own, never the delimiters and the quote.
    {"Slash", "runner Slash/old.7z", {"a＼b／c＂.7z"}, "runner Slash/a＼b／c＂.7z"},
};

std::string ReadText(const fs::path& path) {
    std::string content;
    if (std::FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            content.append(buffer, got);
        }
        std::fclose(file);
    }
    return content;
}

// The output expected of the program: the golden file's lines as this system's log has them.
std::string ExpectedOutput() {
    std::string expected;
    std::string line;
    for (const char c : ReadText(fs::path(TARNWICK_GOLDEN) / "exact-names.txt")) {
        if (c != '\n') {
            line += c;
            continue;
        }
#ifdef _WIN32
        expected += NativeLogLine(line) + "\r\n";
#else
        expected += line + "\n";
#endif
        line.clear();
    }
    return expected;
}

TEST(ExactNamesTest, NamesInEveryScriptAreRepairedByTheirOwnNames) {
    TempFolder storage;
    std::map<std::string, std::string> expected;  // every file afterwards
    for (const Game& game : kGames) {
        const std::string entry = game.folder + "/" + game.folder + ".desktop";
        storage.Write(entry, Entry(game.exec));
        expected[entry] = Entry(game.after);
        for (const std::string& archive : game.archives) {
            storage.Write(game.folder + "/" + archive, "");
            expected[game.folder + "/" + archive] = "";
        }
    }

    const ProgramRun run =
        RunProgram(fs::path(TARNWICK_CLI).make_preferred().string(), {storage.Path(), "*.7z"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ExpectedOutput());
    for (const auto& [name, content] : expected) {
        EXPECT_EQ(storage.Read(name), content) << name;
    }
    // Nothing else is there: no launcher was written under another name.
    for (const Game& game : kGames) {
        std::string listing;
        std::vector<std::string> names = game.archives;
        names.push_back(game.folder + ".desktop");
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            listing += (listing.empty() ? "" : " ") + name;
        }
        EXPECT_EQ(storage.Listing(game.folder), listing) << game.folder;
    }
}

}  // namespace
}  // namespace tarnwick
