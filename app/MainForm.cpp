/*
 * Settles the storage and file mask that a pass works with, tells the log about them and packs
 * them into PassSettings. FormCreate has to run first, since the mask is empty until then;
 * ChooseStorage may replace the storage later but keeps the mask. The settings methods do not look
 * at hasStorage_, so a caller asks HasStorage before starting a pass.
 */
#include "app/MainForm.h"

#include <utility>

#include "app/InstalledProgram.h"
#include "platform/FileSystem.h"
#include "recovery/RecoveryPass.h"
#include "text/Format.h"
#include "text/Path.h"
#include "text/VisibleText.h"

namespace tarnwick {

MainForm::MainForm(ActivityLog& log, std::function<AnsiString()> button1Caption)
    : log_(log), button1Caption_(std::move(button1Caption)) {}

void MainForm::FormCreate(const std::vector<AnsiString>& arguments,
                          const AnsiString& executablePath, const StorageFallback& fallback) {
    log_.Clear();
    log_.Add(Format("Usage: %s [RootPath] [FileMask]", ExtractFileName(executablePath)));
    log_.Add("  where [RootPath] - path to the games storage;");
    log_.Add("  where [FileMask] - game archive file mask.");
    log_.Add("");

    // The executable's folder ends in its delimiter already, or is empty when it is unknown: the
    // file system's root is never put in its place.
    const AnsiString programFolder = ExtractFilePath(executablePath);
    // Set anew on each call, because only the branch for an installed program clears it.
    hasStorage_ = true;
    // The number of arguments decides, not their content: an empty first argument still keeps the
    // remembered storage out.
    if (!arguments.empty()) {
        rootPath_ = IncludeTrailingPathDelimiter(ResolveDriveRelative(arguments[0]));
    } else if (!fallback.remembered.empty()) {
        rootPath_ = IncludeTrailingPathDelimiter(ResolveDriveRelative(fallback.remembered));
    } else if (fallback.skipInstalledProgramFolder && IsInstalledProgramFolder(programFolder)) {
        hasStorage_ = false;
    } else {
        rootPath_ = programFolder;
    }
    if (hasStorage_) {
        // VisibleText shapes only the logged text; rootPath_ keeps the path itself, which the pass
        // needs.
        log_.Add(Format("Root path is set to \"%s\"", VisibleText(rootPath_)));
    }

    fileMask_ = arguments.size() >= 2 ? arguments[1] : AnsiString("*.7z");
    log_.Add(Format("File mask is set to \"%s\"", VisibleText(fileMask_)));

    if (!hasStorage_) {
        log_.Add(ChooseStorageLine);
        return;
    }
    log_.Add(Format("Press \"%s\" button to recover with this settings", button1Caption_()));
    log_.Add("");
}

void MainForm::ChooseStorage(const AnsiString& folder) {
    rootPath_ = IncludeTrailingPathDelimiter(ResolveDriveRelative(folder));
    hasStorage_ = true;
    log_.Add(Format("Root path is set to \"%s\"", VisibleText(rootPath_)));
}

// Only the pointer to the stop flag is handed on, so the flag has to outlive the pass that reads
// it.
PassSettings MainForm::RecoverPassSettings(const std::atomic<bool>* stopRequested) const {
    PassSettings settings;
    settings.RootPath = rootPath_;
    settings.FileMask = fileMask_;
    settings.StopRequested = stopRequested;
    return settings;
}

// Starts from Recover's settings, so a check covers the same storage and mask as the pass it
// previews.
PassSettings MainForm::CheckPassSettings(const std::atomic<bool>* stopRequested) const {
    PassSettings settings = RecoverPassSettings(stopRequested);
    settings.Mode = RecoveryMode::DryRun;
    settings.KeepJournal = false;
    return settings;
}

}  // namespace tarnwick
