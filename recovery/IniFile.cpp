#include "recovery/IniFile.h"

#include <optional>
#include <utility>

#include "platform/FileSystem.h"
#include "recovery/KeyFileText.h"

namespace tarnwick {

AnsiString WriteFailureMessage(const AnsiString& fileName, const AnsiString& problem) {
    return "Unable to write to " + fileName + (problem.empty() ? "" : ": " + problem);
}

TCustomIniFile::TCustomIniFile(AnsiString fileName) : fileName_(std::move(fileName)) {}

TCustomIniFile::~TCustomIniFile() = default;

TIniFile::~TIniFile() {
    UpdateFile();
}

AnsiString TIniFile::ReadString(const AnsiString& group, const AnsiString& key,
                                const AnsiString& defaultValue) {
    AnsiString content;
    if (ReadWholeFile(FileName(), content, kDesktopEntryLimit) != FileRead::Done) {
        return defaultValue;
    }
    const std::optional<KeyLine> line = KeyFileText(content).Find(group, key);
    if (!line) {
        return defaultValue;
    }
    return content.substr(line->valueBegin, line->valueEnd - line->valueBegin);
}

void TIniFile::WriteString(const AnsiString& group, const AnsiString& key,
                           const AnsiString& value) {
    const auto fail = [&](const AnsiString& problem) {
        throw EIniFileException(WriteFailureMessage(FileName(), problem));
    };
    if (value.find_first_of("\r\n") != AnsiString::npos) {
        fail("the value holds a line break");
    }
    AnsiString content;
    if (const FileRead read = ReadWholeFile(FileName(), content, kDesktopEntryLimit);
        read != FileRead::Done) {
        fail(read == FileRead::TooLarge ? "the file is too large" : "the file cannot be read");
    }
    const std::optional<KeyLine> line = KeyFileText(content).Find(group, key);
    if (!line) {
        fail("the file has no key \"" + key + "\" in group \"" + group + "\"");
    }
    const FileWriteResult written =
        ReplaceFileContent(FileName(), ReplaceValues(content, {{*line, value}}));
    if (!written) {
        fail(written.problem);
    }
}

void TIniFile::UpdateFile() {}

}  // namespace tarnwick
