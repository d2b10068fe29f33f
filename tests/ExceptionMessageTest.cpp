#include "text/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "text/Exception.h"

namespace tarnwick {
namespace {

// A failure of one part of the tool, as its own exception classes derive.
class EPartFailure : public Exception {
public:
    using Exception::Exception;
};

struct MessageCase {
    const char* thrown;
    std::exception_ptr exception;
    const char* message;
};

TEST(ExceptionMessageTest, ShowsOnlyTheToolsOwnMessagesAndOutOfMemory) {
    const MessageCase cases[] = {
        // The "." of the display is not the message's.
        {"Exception", std::make_exception_ptr(Exception("Cannot open the folder")),
         "Cannot open the folder"},
        {"empty Exception", std::make_exception_ptr(Exception("")), ""},
        {"derived Exception", std::make_exception_ptr(EPartFailure("Cannot write x")),
         "Cannot write x"},
        {"std::bad_alloc", std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
        {"std::bad_array_new_length", std::make_exception_ptr(std::bad_array_new_length()),
         "Out of memory"},
        // Another library's text is not meant for the user.
        {"std::runtime_error", std::make_exception_ptr(std::runtime_error("boom")), ""},
        {"std::exception", std::make_exception_ptr(std::exception()), ""},
        {"int", std::make_exception_ptr(42), ""},
        {"const char*", std::make_exception_ptr("text"), ""},
        {"std::string", std::make_exception_ptr(std::string("text")), ""},
        {"null pointer", nullptr, ""},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(ExceptionMessage(c.exception), c.message) << c.thrown;
    }
}

}  // namespace
}  // namespace tarnwick
