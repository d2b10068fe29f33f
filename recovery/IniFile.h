#pragma once

#include <cstddef>

#include "base/AnsiString.h"
#include "text/Exception.h"

namespace tarnwick {

// The largest desktop entry file that is read, in bytes: far above any real launcher, which
// holds a few kilobytes, and low enough that reading one costs little time and memory. A larger
// one is left as it is.
inline constexpr std::size_t kDesktopEntryLimit = 1024 * 1024;

// Raised when a value cannot be stored in a desktop entry file.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// The message of the EIniFileException for a file that cannot be written:
// "Unable to write to <file name>: <problem>", or without the colon when the problem is unknown.
AnsiString WriteFailureMessage(const AnsiString& fileName, const AnsiString& problem);

// A key file named by its path. The object holds nothing of the file and keeps nothing open:
// every operation goes to the file anew.
class TCustomIniFile {
public:
    explicit TCustomIniFile(AnsiString fileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const AnsiString& FileName() const { return fileName_; }

    // Value of `key` in `group`, or `defaultValue` when the file cannot be read or has no such
    // group or key. Never raises.
    virtual AnsiString ReadString(const AnsiString& group, const AnsiString& key,
                                  const AnsiString& defaultValue) = 0;
    // Stores `value` as the value of `key` in `group`; raises EIniFileException on failure.
    virtual void WriteString(const AnsiString& group, const AnsiString& key,
                             const AnsiString& value) = 0;
    // Makes every value written so far reach the file. Reports no failure.
    virtual void UpdateFile() = 0;

private:
    const AnsiString fileName_;
};

// A desktop entry file kept as raw lines, laid out as KeyFileText reads it: the first group of
// the name and its first key of the name are the ones read and written.
class TIniFile : public TCustomIniFile {
public:
    using TCustomIniFile::TCustomIniFile;
    ~TIniFile() override;

    AnsiString ReadString(const AnsiString& group, const AnsiString& key,
                          const AnsiString& defaultValue) override;

    // Replaces only the bytes of the value in the key's line: every other byte of the file stays
    // as it was (other lines, line endings, byte order mark, the key line's spelling up to the
    // value). The file is replaced all at once and is on disk when this returns. Raises
    // EIniFileException "Unable to write to <file name>: <reason>", leaving the file as it was,
    // when the file cannot be read or written, when the group or the key is missing (nothing is
    // added to a file), or when `value` holds a line break, which no key line can hold.
    void WriteString(const AnsiString& group, const AnsiString& key,
                     const AnsiString& value) override;

    // Writes are on disk as soon as WriteString returns, so nothing is left to do here.
    void UpdateFile() override;
};

}  // namespace tarnwick
