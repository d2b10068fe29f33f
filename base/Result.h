#pragma once

#include <optional>
#include <utility>

#include "base/AnsiString.h"

namespace tarnwick {

// The one way the core carries a foreseen failure: its kind, which code compares, and its cause,
// which people read, in place of a bool with a reason beside it or a text that is empty on
// success. The cause is in the words the user is to read ("Permission denied", "the disk is
// full"), without the name of what failed, which the caller puts in front of it. Unforeseen
// failures stay exceptions of the Exception family. Each platform maps its error codes to kinds
// in one place (platform/linux/SystemError.h, platform/windows/SystemError.h).

// What a failure is, as far as any code acts on it. Code tells failures apart by this alone,
// never by their cause.
enum class FailureKind {
    Other,             // none that the code tells apart
    DiskFull,          // no room on the disk, or the user's quota spent
    ChangedMeanwhile,  // the file is no longer the one read, or holds other bytes
    LeadsOutside,      // a link or junction on the way leads out of the games storage
    NotFound,          // nothing is there
    Denied,            // the system refuses the access
    Unreadable,        // it is there, but could not be read (a disk or network error)
};

// A failure, its cause never empty: what a failing function returns, converted to the Status or
// Result it gives.
struct Failure {
    AnsiString cause;
    FailureKind kind = FailureKind::Other;
};

// Success, or a failure with its kind and cause.
class [[nodiscard]] Status {
public:
    // Success.
    Status() = default;
    Status(Failure failure) : failure_(std::move(failure)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Why it failed; empty on success.
    const AnsiString& cause() const { return failure_.cause; }
    // What failed, for code to act on; Other on success.
    FailureKind kind() const { return failure_.kind; }
    bool Is(FailureKind kind) const { return failed_ && failure_.kind == kind; }

private:
    Failure failure_;
    bool failed_ = false;
};

// A value, or a failure with its kind and cause. value() and the operators may be used only when
// ok().
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return value_.has_value(); }
    // Why it failed; empty on success.
    const AnsiString& cause() const { return failure_.cause; }
    FailureKind kind() const { return failure_.kind; }
    bool Is(FailureKind kind) const { return !ok() && failure_.kind == kind; }
    // The failure as a Status, for a caller that passes it on.
    Status status() const { return ok() ? Status() : Status(failure_); }

    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    Failure failure_;
};

}  // namespace tarnwick
