#include "recovery/WriterLock.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "text/Format.h"

namespace tarnwick {

namespace {

constexpr char kOwnFolder[] = ".tarnwick";
constexpr char kLockName[] = "lock";

// How often a waiting run asks again: often enough that it follows the holder within a
// fraction of a second, and that a stop is seen as soon.
constexpr std::chrono::milliseconds kPoll(100);

std::vector<AnsiString> Lines(const AnsiString& text) {
    std::vector<AnsiString> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == AnsiString::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The clock time of `seconds` since 1970 in this machine's time zone: "10:41".
AnsiString LocalClock(long long seconds) {
    // The reentrant conversion: std::localtime's one result is shared by every thread of the
    // process (the window's toolkit among them, which no lock of ours keeps out), and it reads
    // the time zone anew at each call while another thread may be setting it.
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    if (::localtime_s(&local, &time) != 0) {
        return AnsiString();
    }
#else
    if (::localtime_r(&time, &local) == nullptr) {
        return AnsiString();
    }
#endif
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

bool IsNumber(const AnsiString& text) {
    return !text.empty() && text.size() < 19 &&
           text.find_first_not_of("0123456789") == AnsiString::npos;
}

// Only printable ASCII of a holder's fields reaches the message: the text is another
// process's, and may have been written by anyone who can write the file.
AnsiString Printable(const AnsiString& text) {
    AnsiString shown;
    for (const char c : text.substr(0, 64)) {
        shown += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return shown;
}

}  // namespace

AnsiString LockHolderText(const AnsiString& program, long long start) {
    return "tarnwick-lock 1\n" + program + "\n" + std::to_string(ProcessId()) + "\n" + HostName() +
           "\n" + std::to_string(start) + "\n";
}

AnsiString StorageBusyMessage(const AnsiString& holder) {
    const std::vector<AnsiString> lines = Lines(holder);
    const AnsiString sentence = "another run is writing this storage";
    if (lines.size() < 5 || lines[0] != "tarnwick-lock 1" || !IsNumber(lines[2]) ||
        !IsNumber(lines[4])) {
        return sentence;
    }
    AnsiString message = sentence + ": " + Printable(lines[1]) + ", pid " + lines[2];
    if (!lines[3].empty()) {
        message += " on host " + Printable(lines[3]);
    }
    const AnsiString since = LocalClock(std::stoll(lines[4]));
    if (!since.empty()) {
        message += ", since " + since;
    }
    return message;
}

WriterLock::WriterLock(const StorageRoot& root, const WriterLockSettings& settings) {
    const auto fail = [](const AnsiString& reason) {
        throw Exception("cannot lock the games storage: " + reason);
    };
    AnsiString problem;
    const OwnFolder folder = OwnFolder::Open(root, {kOwnFolder}, true, problem);
    if (!folder.IsOpen()) {
        fail(problem);
    }
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long long>(settings.waitSeconds * 1000));
    bool told = false;
    for (;;) {
        StorageLock::State state = StorageLock::State::Failed;
        AnsiString text;
        lock_ = StorageLock::TryTake(folder, kLockName, state, text);
        if (state == StorageLock::State::Held) {
            lastRunUnfinished_ = !text.empty();
            break;
        }
        if (state == StorageLock::State::Failed) {
            fail(text);
        }
        // A holder that has just taken the lock may not have written its name yet.
        if (text.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lock_ = StorageLock::TryTake(folder, kLockName, state, text);
            if (state == StorageLock::State::Held) {
                lastRunUnfinished_ = !text.empty();
                break;
            }
        }
        const bool stopped = settings.stopRequested != nullptr && settings.stopRequested->load();
        if (settings.waitSeconds == 0 || stopped ||
            (settings.waitSeconds > 0 && std::chrono::steady_clock::now() >= deadline)) {
            throw EStorageBusy(StorageBusyMessage(text));
        }
        if (!told && settings.waiting) {
            settings.waiting(StorageBusyMessage(text));
            told = true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    lock_->Describe(LockHolderText(settings.program,
                                   std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

WriterLock::~WriterLock() = default;

}  // namespace tarnwick
