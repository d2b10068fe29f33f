#include "TempFolder.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// The path that `text` names as the tool's own programs read it: bytes of the ANSI code page on
// Windows (where the standard library would take them for another encoding), the bytes
// themselves elsewhere.
fs::path PathOf(const std::string& text) {
#ifdef _WIN32
    std::wstring wide(text.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                             wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return fs::path(wide).make_preferred();
#else
    return fs::path(text);
#endif
}

// A name as the tool's programs see it: in the ANSI code page on Windows.
std::string TextOf(const fs::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    const int length = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          length, nullptr, nullptr);
    return text;
#else
    return path.string();
#endif
}

}  // namespace

TempFolder::TempFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("tarnwick-test-" + std::to_string(random()));
        // create_directory is false for a folder that is already there, so no two tests share one.
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = TextOf(candidate) + static_cast<char>(fs::path::preferred_separator);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Tests take write or search permission away from some entries (on Windows: set the
    // read-only attribute); give it back so that the removal can get everywhere.
    for (auto it = fs::recursive_directory_iterator(PathOf(path_), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(PathOf(path_), ignored);
}

std::string TempFolder::Write(const std::string& relative, const std::string& content) const {
    const fs::path file = PathOf(path_ + relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + TextOf(file));
    }
    return TextOf(file);
}

std::string TempFolder::MakeFolder(const std::string& relative) const {
    const fs::path folder = PathOf(path_ + relative);
    fs::create_directories(folder);
    return TextOf(folder);
}

std::string TempFolder::Read(const std::string& relative) const {
    std::ifstream in(PathOf(path_ + relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string TempFolder::Listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf(path_ + relative))) {
        names.push_back(TextOf(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : " ") + name;
    }
    return joined;
}
