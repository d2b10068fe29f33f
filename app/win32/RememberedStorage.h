#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The storage chosen last in the window, kept per user in the key file
// %APPDATA%\Tarnwick\tarnwick.ini (group "storage", key "last"), read and written through
// TIniFile.
class RememberedStorage {
public:
    // Over the file of the user who runs the program; none when the system names no APPDATA
    // folder, and then nothing is read or kept.
    RememberedStorage();
    // Over the key file `file`, as tests do.
    explicit RememberedStorage(AnsiString file) : file_(std::move(file)) {}

    const AnsiString& File() const { return file_; }

    // The remembered storage; empty when there is none or the file cannot be read.
    AnsiString Read() const;

    // Remembers `folder`. The file and its folder are made where missing; the file is replaced
    // all at once, and every other line of it is kept. Raises Exception "Unable to write to
    // <file>: <reason>" when it cannot, with the file left as it was.
    void Write(const AnsiString& folder) const;

private:
    AnsiString file_;
};

}  // namespace tarnwick
