#include "platform/InterruptWatch.h"

#include <windows.h>

namespace tarnwick {

namespace {

std::atomic<bool> requested{false};
std::atomic<int> status{0};

BOOL WINAPI Note(DWORD event) {
    // Ctrl+C is an interrupt as SIGINT is; the others end the program as SIGTERM does.
    status.store(event == CTRL_C_EVENT ? 130 : 143);
    requested.store(true);
    return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    requested.store(false);
    status.store(0);
    ::SetConsoleCtrlHandler(Note, TRUE);
}

InterruptWatch::~InterruptWatch() {
    ::SetConsoleCtrlHandler(Note, FALSE);
}

const std::atomic<bool>& InterruptWatch::Requested() const {
    return requested;
}

int InterruptWatch::ExitStatus() const {
    return status.load();
}

}  // namespace tarnwick
