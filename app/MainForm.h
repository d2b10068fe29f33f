#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "base/AnsiString.h"
#include "recovery/ActivityLog.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

// The application's title: the caption of the main window, of its task-bar entry and of every
// message box that the program shows.
inline constexpr const char* ApplicationTitle = "Tarnwick";

// The line with which the greeting ends when no games storage is known yet.
inline constexpr const char* ChooseStorageLine =
    "Choose a games storage with \"Choose storage\xE2\x80\xA6\"";

// The line that the log gets when the window is closed during an undo, which ends first.
inline constexpr const char* UndoBeforeCloseLine = "The window closes once the undo has finished";

// Where the root path comes from when no argument gives one.
struct StorageFallback {
    // The storage chosen last in the window, as it was remembered; empty when there is none.
    AnsiString remembered;
    // When set, the folder of an installed program (IsInstalledProgramFolder) is no storage:
    // with nothing remembered, no storage is known until one is chosen.
    bool skipInstalledProgramFolder = false;
};

// What the main window does, apart from its widgets: the two launch settings, the greeting that
// opens the log, the storage chosen in the window, and the recovery pass that Recover runs. Each
// window skin owns one, over its own log, and forwards its creation event and its button's click to
// it. Exceptions are let through to the skin, which shows them.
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

    // Whether a games storage is known, so that Recover has something to walk: false only after
    // a FormCreate that found none under the rules of `fallback`, until ChooseStorage.
    bool HasStorage() const { return hasStorage_; }

    // The creation handler: empties the log, takes the settings from `arguments` (the root path,
    // then the file mask; later ones are ignored; "*.7z" for a missing mask) and writes the
    // greeting. Without a root path argument the root path is `fallback.remembered`, else the
    // folder of `executablePath`, except that an installed program's folder is skipped when
    // `fallback` says so: then no storage is known, the greeting has no root path line, and
    // ChooseStorageLine takes the place of its last two lines. A failure of the log ends it at
    // once, with the settings assigned so far.
    void FormCreate(const std::vector<AnsiString>& arguments, const AnsiString& executablePath,
                    const StorageFallback& fallback = {});

    // The storage chosen in the window: `folder` with the trailing delimiter ensured becomes the
    // root path, and the log gets the root path line again.
    void ChooseStorage(const AnsiString& folder);

    // The settings of the pass that Recover runs now, asking `stopRequested` before each folder.
    PassSettings RecoverPassSettings(const std::atomic<bool>* stopRequested) const;

    // The settings of the dry run that Check runs: those of Recover in RecoveryMode::DryRun,
    // which writes nothing, takes no lock and keeps no journal; its lines are those of a dry
    // run of the command line.
    PassSettings CheckPassSettings(const std::atomic<bool>* stopRequested) const;

private:
    ActivityLog& log_;
    std::function<AnsiString()> button1Caption_;
    AnsiString rootPath_;
    AnsiString fileMask_;
    bool hasStorage_ = true;
};

}  // namespace tarnwick
