#include "app/win32/PassThread.h"

#include <utility>

#include "platform/ThreadPriority.h"
#include "recovery/ActivityLog.h"
#include "recovery/ActivityLogSink.h"

namespace tarnwick {

namespace {

// The log of the pass's thread: it gathers what the pass writes into the batch in hand.
class GatheringLog : public ActivityLog {
public:
    explicit GatheringLog(PassThread::Batch& batch) : batch_(batch) {}

    // The pass never empties the window's log.
    void Clear() override {}
    void Add(const AnsiString& line) override { batch_.lines.push_back(line); }
    void ExtendLast(const AnsiString& text) override {
        if (batch_.lines.empty()) {
            batch_.extendLast += text;
        } else {
            batch_.lines.back() += text;
        }
    }

private:
    PassThread::Batch& batch_;
};

// Renders the outcomes into the batch in hand and hands it on when it is due.
class HandingSink : public OutcomeSink {
public:
    HandingSink(PassThread::Batch& batch, std::chrono::milliseconds interval,
                const PassThread::FolderObserver& observer, std::function<void()> hand)
        : batch_(batch),
          interval_(interval),
          observer_(observer),
          hand_(std::move(hand)),
          log_(batch),
          render_(log_, StopWording::AfterFolders) {}

    void PassStarted(const PassStart& start) override {
        render_.PassStarted(start);
        batch_.folders = start.folders;
        // The progress bar learns the number of folders at once.
        Hand();
    }

    void FolderDone(const FolderOutcome& outcome) override {
        render_.FolderDone(outcome);
        ++batch_.foldersDone;
        // The first lines show at once, without waiting out the interval that the listing
        // of the storage has mostly taken.
        if (batch_.foldersDone == 1 || std::chrono::steady_clock::now() - handed_ >= interval_) {
            Hand();
        }
        if (observer_) {
            observer_(batch_.foldersDone);
        }
    }

    void PassEnded(const PassSummary& summary) override { render_.PassEnded(summary); }

private:
    void Hand() {
        hand_();
        handed_ = std::chrono::steady_clock::now();
    }

    PassThread::Batch& batch_;
    std::chrono::milliseconds interval_;
    const PassThread::FolderObserver& observer_;
    std::function<void()> hand_;
    GatheringLog log_;
    ActivityLogSink render_;
    std::chrono::steady_clock::time_point handed_ = std::chrono::steady_clock::now();
};

}  // namespace

PassThread::PassThread(PassSettings settings, HWND window, UINT message,
                       std::chrono::milliseconds interval, FolderObserver observer)
    : settings_(std::move(settings)),
      window_(window),
      message_(message),
      interval_(interval),
      observer_(std::move(observer)),
      thread_([this] { Run(); }) {}

PassThread::~PassThread() {
    Join();
}

void PassThread::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PassThread::Run() {
    // The pass gives way to the window's thread, so that the window answers at once however
    // busy the pass keeps the processors.
    LowerThreadPriority();
    Batch gathered;
    HandingSink sink(gathered, interval_, observer_,
                     [this, &gathered] { Hand(gathered, false, nullptr); });
    std::exception_ptr failure;
    try {
        RunRecoveryPass(settings_, sink);
    } catch (...) {
        // The exception is the window's to show, on its own thread, after the lines before it.
        failure = std::current_exception();
    }
    Hand(gathered, true, failure);
}

void PassThread::Hand(Batch& gathered, bool finished, std::exception_ptr failure) {
    bool post = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!gathered.extendLast.empty()) {
            if (waiting_.lines.empty()) {
                waiting_.extendLast += gathered.extendLast;
            } else {
                waiting_.lines.back() += gathered.extendLast;
            }
        }
        for (std::string& line : gathered.lines) {
            waiting_.lines.push_back(std::move(line));
        }
        waiting_.foldersDone = gathered.foldersDone;
        waiting_.folders = gathered.folders;
        waiting_.finished = finished;
        waiting_.failure = failure;
        post = !posted_;
        posted_ = true;
    }
    gathered.extendLast.clear();
    gathered.lines.clear();
    // A window that is gone takes no message; the one that owns this thread joins it first.
    if (post) {
        ::PostMessageA(window_, message_, 0, 0);
    }
}

PassThread::Batch PassThread::Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Batch taken = std::move(waiting_);
    waiting_ = Batch();
    waiting_.foldersDone = taken.foldersDone;
    waiting_.folders = taken.folders;
    posted_ = false;
    return taken;
}

}  // namespace tarnwick
