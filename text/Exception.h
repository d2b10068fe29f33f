#pragma once

#include <exception>
#include <utility>

#include "base/AnsiString.h"

namespace tarnwick {

// Root of the failures that the tool reports to the user: each carries the message that the
// exception display shows. Anything thrown that is not an Exception is shown without text.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}

    const AnsiString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

}  // namespace tarnwick
