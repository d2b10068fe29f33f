#include "text/Path.h"

#include "base/CodePage.h"

namespace tarnwick {

namespace {

bool EndsName(char c) {
#ifdef _WIN32
    return c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// Position just after the last delimiter of `path`, or 0 when it holds none. The text is stepped
// by characters so that the second byte of a double-byte character is never taken for one.
std::size_t NameStart(const AnsiString& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (EndsName(path[i])) {
            start = i + 1;
        }
    }
    return start;
}

}  // namespace

AnsiString ExtractFileName(const AnsiString& path) {
    return path.substr(NameStart(path));
}

AnsiString ExtractFilePath(const AnsiString& path) {
    return path.substr(0, NameStart(path));
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
    const std::size_t nameStart = NameStart(fileName);
    std::size_t dot = AnsiString::npos;
    for (std::size_t i = nameStart; i < fileName.size(); i += CharLength(fileName, i)) {
        if (fileName[i] == '.') {
            dot = i;
        }
    }
    return fileName.substr(0, dot) + extension;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    std::size_t last = AnsiString::npos;
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        last = i;
    }
    if (last != AnsiString::npos && last + 1 == path.size() && path[last] == PathDelim) {
        return path;
    }
    return path + PathDelim;
}

AnsiString ReplaceDelimiters(const AnsiString& path, char delimiter) {
    AnsiString result = path;
    for (std::size_t i = 0; i < result.size(); i += CharLength(result, i)) {
        if (result[i] == '/' || result[i] == '\\') {
            result[i] = delimiter;
        }
    }
    return result;
}

}  // namespace tarnwick
