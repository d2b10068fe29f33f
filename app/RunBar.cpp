/*
 * Keeps what a progress bar shows of one run: Start clears the last run and marks the new one
 * busy, Show takes the counts from its batches, and End leaves a text that tells where it ended,
 * or an empty bar if no count ever came.
 */
#include "app/RunBar.h"

#include <string>

namespace tarnwick {

namespace {

std::string Count(int done, int total, bool undo) {
    return std::to_string(done) + " of " + std::to_string(total) + (undo ? " files" : " folders");
}

}  // namespace

void RunBar::Reset() {
    *this = RunBar();
}

void RunBar::Start(bool undo) {
    Reset();
    undo_ = undo;
    busy_ = true;
}

void RunBar::Show(const LogBatch& batch) {
    // Neither flag is set before a Start or after a run that ended uncounted, so a batch that
    // comes then leaves the bar as it is.
    if (!busy_ && !counted_) {
        return;
    }
    if (batch.counted) {
        if (undo_) {
            Count(batch.filesDone, batch.files);
        } else {
            Count(batch.foldersDone, batch.folders);
        }
    }
    stopped_ = batch.stopped;
}

void RunBar::Count(int done, int total) {
    busy_ = false;
    counted_ = true;
    done_ = done;
    total_ = total;
    text_ = tarnwick::Count(done, total, undo_);
}

void RunBar::End(bool failed) {
    busy_ = false;
    if (!counted_) {
        // Nothing was counted: an error before the listing still says that the run ended.
        const bool undo = undo_;
        Reset();
        undo_ = undo;
        if (failed) {
            text_ = "Ended by an error";
        }
        return;
    }
    if (failed) {
        text_ = total_ > 0 ? "Ended by an error at " + tarnwick::Count(done_, total_, undo_)
                           : "Ended by an error";
    } else if (stopped_) {
        text_ = "Stopped after " + tarnwick::Count(done_, total_, undo_);
    }
}

}  // namespace tarnwick
