#pragma once

#include <functional>
#include <vector>

#include "platform/AnsiString.h"
#include "recovery/ActivityLog.h"

namespace tarnwick {

// The application's title: the caption of the main window, of its task-bar entry and of every
// message box that the program shows.
inline constexpr const char* ApplicationTitle = "Tarnwick";

// What the main window does, apart from its widgets: the two launch settings, the greeting that
// opens the log, and the recovery pass that Recover runs. Each window skin owns one, over its
// own log, and forwards its creation event and its button's click to it. Exceptions are let
// through to the skin, which shows them.
class MainForm {
public:
    // `log` is the window's log; `button1Caption` gives the caption that the Recover button
    // shows at the moment it is asked. Both must outlive the form. The settings start empty.
    MainForm(ActivityLog& log, std::function<AnsiString()> button1Caption);

    // The games storage folder: empty until FormCreate sets it, then ending in PathDelim; only
    // when no root path was given and the system cannot tell the executable's path does it stay
    // empty, which the recovery pass takes as the current folder.
    const AnsiString& RootPath() const { return rootPath_; }
    // The wildcard that names a game archive: empty until FormCreate sets it.
    const AnsiString& FileMask() const { return fileMask_; }

    // The creation handler: empties the log, takes the settings from `arguments` (the root path,
    // then the file mask; later ones are ignored; the folder of `executablePath` and "*.7z"
    // where they are missing) and writes the greeting. A failure of the log ends it at once,
    // with the settings assigned so far.
    void FormCreate(const std::vector<AnsiString>& arguments, const AnsiString& executablePath);

    // The click handler of Recover: one recovery pass over RootPath with FileMask, on the log.
    // Lets through what the pass lets through.
    void Button1Click();

private:
    ActivityLog& log_;
    std::function<AnsiString()> button1Caption_;
    AnsiString rootPath_;
    AnsiString fileMask_;
};

}  // namespace tarnwick
