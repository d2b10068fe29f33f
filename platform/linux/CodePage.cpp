#include "platform/CodePage.h"

namespace tarnwick {

// UTF-8 never uses an ASCII byte inside a multi-byte character, so stepping byte by byte can
// never split a character at a delimiter.
std::size_t CharLength(const AnsiString& /*text*/, std::size_t /*pos*/) {
    return 1;
}

}  // namespace tarnwick
