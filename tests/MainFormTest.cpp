#include "app/MainForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLog.h"
#include "platform/Exception.h"

namespace tarnwick {
namespace {

// A log that fails when asked to add its line number `failAt` (counted from 0).
class FailingLog : public RecordingLog {
public:
    explicit FailingLog(std::size_t failAt) : failAt_(failAt) {}

    void Add(const std::string& line) override {
        if (lines.size() == failAt_) {
            throw Exception("Log full");
        }
        RecordingLog::Add(line);
    }

private:
    std::size_t failAt_;
};

struct FailureCase {
    std::size_t failAt;
    const char* rootPath;
    const char* fileMask;
};

TEST(MainFormTest, FormCreateEndsAtAFailureWithTheSettingsAssignedSoFar) {
    const FailureCase cases[] = {
        {0, "", ""},              // the usage line
        {4, "/games/", ""},       // the root path line, after the root path is set
        {5, "/games/", "*.zip"},  // the file mask line
        {7, "/games/", "*.zip"},  // the closing empty line
    };
    for (const FailureCase& c : cases) {
        FailingLog log(c.failAt);
        MainForm form(log, [] { return AnsiString("Recover"); });
        EXPECT_THROW(form.FormCreate({"/games", "*.zip"}, "/opt/Tools/tool"), Exception);
        EXPECT_EQ(form.RootPath(), c.rootPath) << c.failAt;
        EXPECT_EQ(form.FileMask(), c.fileMask) << c.failAt;
        EXPECT_EQ(log.lines.size(), c.failAt);
    }
}

TEST(MainFormTest, GreetingShowsTheButtonCaptionOfTheMomentAndEmptiesTheLogFirst) {
    RecordingLog log;
    log.Add("Memo1");
    AnsiString caption = "Recover";
    MainForm form(log, [&caption] { return caption; });
    caption = "&Repair";
    form.FormCreate({}, "/opt/Tools/tool");
    ASSERT_EQ(log.lines.size(), 8u);
    EXPECT_EQ(log.lines[0], "Usage: tool [RootPath] [FileMask]");
    EXPECT_EQ(log.lines[6], "Press \"&Repair\" button to recover with this settings");
}

TEST(MainFormTest, UnknownExecutablePathLeavesTheRootPathEmptyRatherThanTheFileSystemRoot) {
    RecordingLog log;
    MainForm form(log, [] { return AnsiString("Recover"); });
    form.FormCreate({}, "");
    EXPECT_EQ(form.RootPath(), "");
    EXPECT_EQ(log.lines[0], "Usage:  [RootPath] [FileMask]");
    EXPECT_EQ(log.lines[4], "Root path is set to \"\"");
}

}  // namespace
}  // namespace tarnwick
