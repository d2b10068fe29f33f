#pragma once

#include <map>
#include <string>

#include "TempFolder.h"

// A temporary storage whose files are made, read and removed by their exact names, through the
// system's extended paths ("\\?\C:\…"): names that end in "." or a blank, device names such as
// "aux.7z", and paths beyond 260 characters, which the usual paths would normalise or refuse.
// Relative names are UTF-8 with "/" between folders.
class ExactStorage {
public:
    ExactStorage() = default;
    // Removes every file and folder, whatever its name.
    ~ExactStorage();
    ExactStorage(const ExactStorage&) = delete;
    ExactStorage& operator=(const ExactStorage&) = delete;

    // The storage's path as the tool's text has it, ending in "\".
    const std::string& Path() const { return temp_.Path(); }

    // Writes `content` to the file `relative`, making its folders; a `relative` that ends in "/"
    // makes that folder only. Gives false when that fails.
    bool Write(const std::string& relative, const std::string& content = "") const;
    // Sets the attributes of `relative`; false when that fails.
    bool SetAttributes(const std::string& relative, unsigned long attributes) const;
    // Every file below the storage but the tool's own folder `.tarnwick`, with its content;
    // folders as their names with a trailing "/" and an empty content.
    std::map<std::string, std::string> Files() const;

private:
    TempFolder temp_;
};

// UTF-16 of UTF-8 text, and the other way round.
std::wstring WideOf(const std::string& utf8);
std::string Utf8Of(const std::wstring& wide);
