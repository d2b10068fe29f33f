#include "platform/InterruptWatch.h"

#include <signal.h>

namespace tarnwick {

namespace {

std::atomic<bool> requested{false};
std::atomic<int> received{0};
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};
struct sigaction previousPipe {};

void Note(int signal) {
    received.store(signal);
    requested.store(true);
}

}  // namespace

InterruptWatch::InterruptWatch() {
    requested.store(false);
    received.store(0);
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // System calls go on after the handler, so that a write in progress completes.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInterrupt);
    ::sigaction(SIGTERM, &action, &previousTerminate);
    // A closed output (tarnwick-cli | head) ends the pass as an interrupt does: after the folder
    // in hand, with its journal complete, rather than killing it halfway.
    ::sigaction(SIGPIPE, &action, &previousPipe);
}

InterruptWatch::~InterruptWatch() {
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &previousTerminate, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
}

const std::atomic<bool>& InterruptWatch::Requested() const {
    return requested;
}

int InterruptWatch::ExitStatus() const {
    const int signal = received.load();
    return signal == 0 ? 0 : 128 + signal;
}

}  // namespace tarnwick
