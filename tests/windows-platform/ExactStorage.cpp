/*
 * Builds, lists and empties a directory tree through wide-character Win32 calls on `\\?\` paths,
 * so that the system takes each name as it stands. Public methods turn a relative name into such a
 * path with Extended; the destructor and Files then pass the root, without its trailing backslash,
 * to recursive helpers. The root folder itself is left to the TempFolder member, whose destructor
 * runs after this class's own.
 */
#include "ExactStorage.h"

#include <windows.h>

#include <vector>

namespace {

// The extended path of `relative` below the storage at `root`.
std::wstring Extended(const std::string& root, const std::string& relative) {
    // No separator is inserted, so `root` must end in one. Extended paths do not accept "/" as a
    // delimiter, hence the loop: `C:\t\` and `Bros./b1.7z` give `\\?\C:\t\Bros.\b1.7z`.
    std::wstring path = L"\\\\?\\" + WideOf(root + relative);
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

// Empties `folder` but leaves it standing. Children go first, because RemoveDirectoryW takes only
// an empty folder.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            // Attributes are reset before deletion because DeleteFileW refuses a read-only file.
            // The folder test still uses those that the search reported.
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path);
                ::RemoveDirectoryW(path.c_str());
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
}

// `relative` is empty at the root and ends in "/" below it, so an entry's key is plain
// concatenation.
void Collect(const std::wstring& folder, const std::string& relative,
             std::map<std::string, std::string>& files) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        // Only a `.tarnwick` directly below the root is left out; one deeper down is listed.
        if (name == L"." || name == L".." || (relative.empty() && name == L".tarnwick")) {
            continue;
        }
        const std::wstring path = folder + L"\\" + name;
        const std::string entry = relative + Utf8Of(name);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            files[entry + "/"] = "";
            Collect(path, entry + "/", files);
            continue;
        }
        std::string content;
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char buffer[4096];
            DWORD got = 0;
            while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                content.append(buffer, got);
            }
            ::CloseHandle(file);
        } else {
            // The entry stays with a marker text, so an unreadable file differs from a missing or
            // empty one.
            content = "<cannot be read>";
        }
        files[entry] = content;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace

std::wstring WideOf(const std::string& utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes: "é" takes two bytes and one unit.
    std::wstring wide(utf8.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                             wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return wide;
}

std::string Utf8Of(const std::wstring& wide) {
    // The first call only measures; the second fills a buffer of exactly that size.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          length, nullptr, nullptr);
    return text;
}

ExactStorage::~ExactStorage() {
    std::wstring root = Extended(Path(), "");
    // The helpers append `\*` themselves, and an extended path does not collapse a doubled
    // backslash.
    root.pop_back();
    RemoveTree(root);
}

bool ExactStorage::Write(const std::string& relative, const std::string& content) const {
    // Each folder on the way, then the file.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        // For `a/b/c.7z` this makes `a`, then `a/b`; a folder that exists already is no failure.
        const std::wstring folder = Extended(Path(), relative.substr(0, slash));
        if (!::CreateDirectoryW(folder.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    if (relative.ends_with('/')) {
        return true;
    }
    const HANDLE file = ::CreateFileW(Extended(Path(), relative).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        content.empty() ||
        (::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written == content.size());
    // CloseHandle stands first so that the handle is released even when the write failed.
    return ::CloseHandle(file) && ok;
}

bool ExactStorage::SetAttributes(const std::string& relative, unsigned long attributes) const {
    std::string name = relative;
    if (name.ends_with('/')) {
        name.pop_back();
    }
    return ::SetFileAttributesW(Extended(Path(), name).c_str(), attributes) != 0;
}

std::map<std::string, std::string> ExactStorage::Files() const {
    std::map<std::string, std::string> files;
    std::wstring root = Extended(Path(), "");
    root.pop_back();
    Collect(root, "", files);
    return files;
}
