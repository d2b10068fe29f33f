#pragma once

#include <optional>
#include <utility>

#include "base/AnsiString.h"

namespace tarnwick {

// The one way the core carries a foreseen failure with its cause, in place of a bool with a
// reason beside it or a text that is empty on success. The cause is in the words the user is to
// read ("Permission denied", "the disk is full"), without the name of what failed, which the
// caller puts in front of it. Unforeseen failures stay exceptions of the Exception family.

// A failure and its cause, which is never empty: what a failing function returns, converted to
// the Status or Result it gives.
struct Failure {
    AnsiString cause;
};

// Success, or a failure with its cause.
class [[nodiscard]] Status {
public:
    // Success.
    Status() = default;
    Status(Failure failure) : cause_(std::move(failure.cause)), failed_(true) {}

    bool ok() const { return !failed_; }
    // Why it failed; empty on success.
    const AnsiString& cause() const { return cause_; }

private:
    AnsiString cause_;
    bool failed_ = false;
};

// A value, or a failure with its cause. value() and the operators may be used only when ok().
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : cause_(std::move(failure.cause)) {}

    bool ok() const { return value_.has_value(); }
    // Why it failed; empty on success.
    const AnsiString& cause() const { return cause_; }
    // The cause as a Status, for a caller that passes the failure on.
    Status status() const { return ok() ? Status() : Status(Failure{cause_}); }

    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    AnsiString cause_;
};

}  // namespace tarnwick
