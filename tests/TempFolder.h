#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Path() ends in the system's path delimiter; relative paths may use "/" on every
// system. Paths are text of the system's ANSI code page on Windows, as the tool reads them.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Writes `content` to the file at `relative` below the folder, creating its folders.
    std::string Write(const std::string& relative, const std::string& content) const;
    // Creates the folder `relative` and its parents.
    std::string MakeFolder(const std::string& relative) const;
    // Content of the file at `relative`; empty when it cannot be read.
    std::string Read(const std::string& relative) const;
    // Names of the entries of folder `relative`, sorted.
    std::string Listing(const std::string& relative = "") const;

private:
    std::string path_;
};
