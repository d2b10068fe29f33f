#include "app/MainForm.h"

#include <utility>

#include "platform/Format.h"
#include "platform/Path.h"
#include "recovery/RecoveryPass.h"

namespace tarnwick {

MainForm::MainForm(ActivityLog& log, std::function<AnsiString()> button1Caption)
    : log_(log), button1Caption_(std::move(button1Caption)) {}

void MainForm::FormCreate(const std::vector<AnsiString>& arguments,
                          const AnsiString& executablePath) {
    log_.Clear();
    log_.Add(Format("Usage: %s [RootPath] [FileMask]", ExtractFileName(executablePath)));
    log_.Add("  where [RootPath] - path to the games storage;");
    log_.Add("  where [FileMask] - game archive file mask.");
    log_.Add("");

    // The executable's folder ends in its delimiter already, or is empty when it is unknown: the
    // file system's root is never put in its place.
    rootPath_ = arguments.empty() ? ExtractFilePath(executablePath)
                                  : IncludeTrailingPathDelimiter(arguments[0]);
    log_.Add(Format("Root path is set to \"%s\"", rootPath_));

    fileMask_ = arguments.size() >= 2 ? arguments[1] : AnsiString("*.7z");
    log_.Add(Format("File mask is set to \"%s\"", fileMask_));

    log_.Add(Format("Press \"%s\" button to recover with this settings", button1Caption_()));
    log_.Add("");
}

void MainForm::Button1Click() {
    RunRecoveryPass(rootPath_, fileMask_, log_);
}

}  // namespace tarnwick
