/*
 * Recovers the type of a stored exception by throwing it again, and lets the first handler that
 * fits choose the text to show.
 */
#include "text/ExceptionMessage.h"

#include <new>

#include "text/Exception.h"

namespace tarnwick {

AnsiString ExceptionMessage(std::exception_ptr exception) {
    if (!exception) {
        return AnsiString();
    }
    try {
        std::rethrow_exception(exception);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (...) {
        return AnsiString();
    }
}

}  // namespace tarnwick
