#pragma once

#include <string>

#include "app/LogBatcher.h"

namespace tarnwick {

// What a window's progress bar shows of the runs over its storage. Idle it shows nothing, or
// where the last run over this storage ended; during a pass or an undo it counts what is done
// of all there is ("3 of 8 folders", "2 of 5 files"), and it animates only while that number
// is not known yet. Every skin draws the same state.
class RunBar {
public:
    // A run is going on and its total is not known yet: the bar animates.
    bool Busy() const { return busy_; }
    // What is done, of Total; both 0 when nothing is shown.
    int Done() const { return done_; }
    int Total() const { return total_; }
    // The text on the bar; empty for none.
    const std::string& Text() const { return text_; }

    // Nothing to show: a fresh window, or a storage just chosen.
    void Reset();
    // A pass, or with `undo` an undo, has begun: busy until a batch tells its total.
    void Start(bool undo);
    // A batch of the running run has come: its counts, once it has them.
    void Show(const LogBatch& batch);
    // The run has ended, with an exception where `failed`. A stopped pass, and a run that an
    // exception ended, tell where they ended and no longer animate; a run that never learnt its
    // total (another run held the storage, an undo found no pass) leaves nothing shown.
    void End(bool failed);

private:
    void Count(int done, int total);

    bool undo_ = false;
    bool busy_ = false;
    bool counted_ = false;  // the running or last run has told its total
    bool stopped_ = false;  // the last pass ended on a stop
    int done_ = 0;
    int total_ = 0;
    std::string text_;
};

}  // namespace tarnwick
