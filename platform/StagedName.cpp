#include "platform/StagedName.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace tarnwick {

namespace {

// The run's own number: nineteen digits, more than any process id has, so that no name of an
// earlier version is taken for one of this run's.
const AnsiString& RunNumber() {
    static const AnsiString number = [] {
        std::random_device device;
        std::uint64_t value = (std::uint64_t{device()} << 32) ^ device();
        // Where the system's random source is weak, the clock still tells two runs apart.
        value ^= static_cast<std::uint64_t>(
                     std::chrono::steady_clock::now().time_since_epoch().count()) *
                 0x9E3779B97F4A7C15ULL;
        constexpr std::uint64_t kLeast = 1000000000000000000ULL;  // the least of 19 digits
        return std::to_string(kLeast + value % (9 * kLeast));
    }();
    return number;
}

bool HasStagedShape(const AnsiString& name) {
    const std::size_t dash = name.find('-');
    return dash != AnsiString::npos && dash > 0 && dash + 1 < name.size() &&
           name.find_first_not_of("0123456789") == dash &&
           name.find_first_not_of("0123456789", dash + 1) == AnsiString::npos;
}

}  // namespace

AnsiString NextStagedName() {
    static std::atomic<unsigned> counter{0};
    return RunNumber() + "-" + std::to_string(counter++);
}

bool IsStagedByAnotherRun(const AnsiString& name) {
    return HasStagedShape(name) && name.compare(0, name.find('-'), RunNumber()) != 0;
}

}  // namespace tarnwick
