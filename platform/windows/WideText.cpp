#include "platform/windows/WideText.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tarnwick {

namespace {

bool IsExtended(std::wstring_view path) {
    return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// What the system gives for `call` (GetCurrentDirectoryW, GetFullPathNameW), which reports the
// size it needs when the buffer is too small; empty when it fails.
template <typename Call>
std::wstring SystemText(Call call) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::wstring();
        }
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(length + 1);
    }
    return std::wstring();
}

// Splits the absolute path `path` ("\\?\C:\…", "\\?\UNC\server\share\…", "C:\…",
// "\\server\share\…") into its root in the extended form and the components after it; false for
// a path of another shape.
bool SplitRoot(std::wstring_view path, std::wstring& root, std::wstring_view& rest) {
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        path.remove_prefix(8);
    } else if (path.starts_with(L"\\\\?\\")) {
        path.remove_prefix(4);
        if (path.size() < 2 || !IsDriveLetter(path[0]) || path[1] != L':') {
            return false;
        }
    } else if (path.starts_with(L"\\\\")) {
        path.remove_prefix(2);
    } else if (path.size() < 3 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\') {
        return false;
    }
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
        root = L"\\\\?\\" + std::wstring(path.substr(0, 2));
        rest = path.substr(2);
        return true;
    }
    // A server and a share.
    const std::size_t server = path.find(L'\\');
    if (server == 0 || server == std::wstring_view::npos) {
        return false;
    }
    const std::size_t share = std::min(path.find(L'\\', server + 1), path.size());
    if (share == server + 1) {
        return false;
    }
    root = L"\\\\?\\UNC\\" + std::wstring(path.substr(0, share));
    rest = path.substr(share);
    return true;
}

// `root` and the components of `rest`, with "." and empty ones dropped and ".." taking one back
// (never past the root); a trailing delimiter stays.
std::wstring Resolve(const std::wstring& root, std::wstring_view rest) {
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(L'\\', start), rest.size());
        const std::wstring_view part = rest.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring path = root;
    for (const std::wstring_view part : parts) {
        path += L'\\';
        path += part;
    }
    if (parts.empty() || rest.ends_with(L'\\')) {
        path += L'\\';
    }
    return path;
}

// The absolute form of `path` ("/" already "\"): the current folder, or the drive's, before a
// path that is not absolute.
std::wstring Absolute(const std::wstring& path) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
        if (path.size() >= 3 && path[2] == L'\\') {
            return path;
        }
        // Drive-relative: the drive's current folder, which the system keeps for each drive.
        const std::wstring drive = path.substr(0, 2);
        std::wstring base = SystemText([&](wchar_t* buffer, DWORD size) {
            return ::GetFullPathNameW(drive.c_str(), size, buffer, nullptr);
        });
        return base.empty() ? std::wstring() : base + L"\\" + path.substr(2);
    }
    if (path.starts_with(L"\\\\")) {
        return path;
    }
    const std::wstring current = SystemText(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    if (current.empty()) {
        return std::wstring();
    }
    if (!path.empty() && path[0] == L'\\') {
        // The root of the current folder's drive or share.
        std::wstring root;
        std::wstring_view rest;
        if (!SplitRoot(current, root, rest)) {
            return std::wstring();
        }
        return std::wstring(current.substr(0, current.size() - rest.size())) + path;
    }
    return current + L"\\" + path;
}

}  // namespace

std::optional<std::wstring> WideFromText(std::string_view text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    // An invalid sequence fails instead of becoming U+FFFD, which would be another name.
    const int length =
        ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::optional<AnsiString> TextFromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return AnsiString();
    }
    const int size = static_cast<int>(wide.size());
    const bool utf8 = ::GetACP() == CP_UTF8;
    // UTF-8 holds every character, and fails only on a lone surrogate; any other code page
    // says when it would put a default character or a look-alike in a character's place.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const used = utf8 ? nullptr : &usedDefault;
    const int length =
        ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, used);
    if (length <= 0 || usedDefault) {
        return std::nullopt;
    }
    AnsiString text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(), length, nullptr, used);
    if (usedDefault) {
        return std::nullopt;
    }
    // A double-byte code page can still map two characters to one sequence; only a text that
    // reads back as the same characters is exact.
    if (!utf8) {
        const std::optional<std::wstring> back = WideFromText(text);
        if (!back || *back != wide) {
            return std::nullopt;
        }
    }
    return text;
}

AnsiString EscapedText(std::wstring_view wide) {
    AnsiString text;
    for (std::size_t i = 0; i < wide.size();) {
        std::size_t units = 1;
        if (IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() && IS_LOW_SURROGATE(wide[i + 1])) {
            units = 2;
        }
        const std::wstring_view character = wide.substr(i, units);
        if (const std::optional<AnsiString> exact = TextFromWide(character)) {
            text += *exact;
        } else {
            char escape[16];
            const unsigned code =
                units == 2 ? 0x10000u + ((character[0] - 0xD800u) << 10) + (character[1] - 0xDC00u)
                           : character[0];
            std::snprintf(escape, sizeof escape, units == 2 ? "\\U%08X" : "\\u%04X", code);
            text += escape;
        }
        i += units;
    }
    return text;
}

std::optional<std::wstring> ExactPath(std::string_view path) {
    std::optional<std::wstring> wide = WideFromText(path);
    if (!wide || wide->empty()) {
        return std::nullopt;
    }
    if (IsExtended(*wide)) {
        return wide;
    }
    std::replace(wide->begin(), wide->end(), L'/', L'\\');
    if (IsExtended(*wide)) {
        return wide;
    }
    const std::wstring absolute = Absolute(*wide);
    std::wstring root;
    std::wstring_view rest;
    if (absolute.empty() || !SplitRoot(absolute, root, rest)) {
        return std::nullopt;
    }
    return Resolve(root, rest);
}

AnsiString FullPathText(std::string_view path) {
    std::optional<std::wstring> exact = ExactPath(path);
    if (!exact) {
        return AnsiString();
    }
    if (exact->starts_with(L"\\\\?\\UNC\\")) {
        exact->erase(2, 6);
    } else if (exact->starts_with(L"\\\\?\\") && exact->size() >= 6 && (*exact)[5] == L':') {
        exact->erase(0, 4);
    }
    return TextFromWide(*exact).value_or(AnsiString());
}

std::wstring W(const AnsiString& path) {
    return ExactPath(path).value_or(std::wstring());
}

}  // namespace tarnwick
