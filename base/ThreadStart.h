#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick {

// Starts `count` threads that run `body`, into `threads`, as many as the system gives: where it
// refuses one (a limit of processes), those started go on and no more are asked for. The refusal
// is raised only where no thread at all could be started.
template <class Body>
void StartThreads(std::vector<std::thread>& threads, unsigned count, const Body& body) {
    threads.reserve(threads.size() + count);
    try {
        for (unsigned i = 0; i < count; ++i) {
            threads.emplace_back(body);
        }
    } catch (const std::system_error&) {
        if (threads.empty()) {
            throw;
        }
    }
}

}  // namespace tarnwick
