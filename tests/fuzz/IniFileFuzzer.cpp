// Fuzzes the desktop entry file access as a repair uses it: a file of any bytes is read beneath
// its storage, a value is planned for the Exec line the desktop launches and updated, and read
// back. The value must come back, no other byte of the file may change, a refused write must
// leave the file as it was, and nothing may be left beside it.
//
// Input: the file's content, then optionally a NUL and the value to write (without a NUL, the
// value is a usual Exec value), so that real desktop entry files serve as seeds unchanged.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/FileSystem.h"
#include "platform/StorageRoot.h"
#include "recovery/IniFile.h"

namespace {

using tarnwick::AnsiString;

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "desktop entry file access: %s\n", what);
    std::abort();
}

// A folder of its own for the file, on a tmpfs where there is one: every write is flushed.
class WorkFolder {
public:
    WorkFolder() {
        path_ = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ += "/tarnwick-fuzz-XXXXXX";
        if (::mkdtemp(path_.data()) == nullptr) {
            Fault("cannot make a folder");
        }
    }
    ~WorkFolder() {
        ::unlink(File().c_str());
        ::rmdir(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    std::string File() const { return path_ + "/entry.desktop"; }

private:
    std::string path_;
};

int EntriesIn(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        count += entry->d_name[0] == '.' && (entry->d_name[1] == '\0' ||
                                             (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))
                     ? 0
                     : 1;
    }
    ::closedir(dir);
    return count;
}

// True when `after` is `before` with one run that reads `old` replaced by `value`.
bool OnlyValueChanged(const AnsiString& before, const AnsiString& after, const AnsiString& old,
                      const AnsiString& value) {
    if (after.size() + old.size() != before.size() + value.size()) {
        return false;
    }
    std::size_t common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common]) {
        ++common;
    }
    for (std::size_t at = 0; at <= common && at + old.size() <= before.size(); ++at) {
        if (before.compare(at, old.size(), old) == 0 &&
            after.compare(at, value.size(), value) == 0 &&
            after.compare(at + value.size(), AnsiString::npos, before, at + old.size()) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const AnsiString input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const AnsiString content = input.substr(0, split);
    const AnsiString value = split == AnsiString::npos ? AnsiString("runner Game/new.7z --full")
                                                       : input.substr(split + 1);
    static const WorkFolder folder;
    const std::string path = folder.File();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

    // A line break can never be a value, so it tells a missing key from any value.
    const AnsiString missing = "\n";
    static const tarnwick::StorageRoot root(folder.Path() + "/");
    tarnwick::TIniFile file(root, "entry.desktop");
    const AnsiString old = file.ReadString("Desktop Entry", "Exec", missing);
    bool refused = false;
    try {
        file.WriteString("Desktop Entry", "Exec", value);
    } catch (const tarnwick::EIniFileException&) {
        refused = true;
    }
    if (!refused && !file.UpdateFile()) {
        Fault("a planned value could not be written");
    }
    AnsiString after;
    if (tarnwick::ReadWholeFile(path, after, tarnwick::kAnyFileSize) != tarnwick::FileRead::Done) {
        Fault("the file cannot be read after the write");
    }
    if (EntriesIn(folder.Path()) != 1) {
        Fault("something was left beside the file");
    }

    const bool writable = old != missing && value.find_first_of("\r\n") == AnsiString::npos;
    if (!writable) {
        if (!refused) {
            Fault("a write that must be refused was done");
        }
        if (after != content) {
            Fault("a refused write changed the file");
        }
        return 0;
    }
    if (refused) {
        Fault("a value that the file can hold was refused");
    }
    // Blanks after "=" belong to no value, so a value that starts with them reads back without.
    const AnsiString expected =
        value.substr(std::min(value.find_first_not_of(" \t"), value.size()));
    if (tarnwick::TIniFile(root, "entry.desktop").ReadString("Desktop Entry", "Exec", missing) !=
        expected) {
        Fault("the value written does not read back");
    }
    if (!OnlyValueChanged(content, after, old, value)) {
        Fault("a byte outside the value changed");
    }
    return 0;
}
