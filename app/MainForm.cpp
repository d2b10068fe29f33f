#include "app/MainForm.h"

#include <utility>

#include "platform/Path.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

MainForm::MainForm(ActivityLog& log, std::function<AnsiString()> button1Caption)
    : log_(log), button1Caption_(std::move(button1Caption)) {}

void MainForm::FormCreate(const std::vector<AnsiString>& arguments,
                          const AnsiString& executablePath) {
    log_.Clear();
    log_.Add("Usage: " + ExtractFileName(executablePath) + " [RootPath] [FileMask]");
    log_.Add("  where [RootPath] - path to the games storage;");
    log_.Add("  where [FileMask] - game archive file mask.");
    log_.Add("");

    // The executable's folder ends in its delimiter already, or is empty when it is unknown: the
    // file system's root is never put in its place.
    rootPath_ = arguments.empty() ? ExtractFilePath(executablePath)
                                  : IncludeTrailingPathDelimiter(arguments[0]);
    log_.Add("Root path is set to \"" + rootPath_ + "\"");

    fileMask_ = arguments.size() >= 2 ? arguments[1] : AnsiString("*.7z");
    log_.Add("File mask is set to \"" + fileMask_ + "\"");

    log_.Add("Press \"" + button1Caption_() + "\" button to recover with this settings");
    log_.Add("");
}

void MainForm::Button1Click() { RunRecoveryPass(rootPath_, fileMask_, log_); }

}  // namespace tarnwick
