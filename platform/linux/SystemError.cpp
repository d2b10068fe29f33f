/*
 * Sorts errno values into the tool's failure kinds; the message and the finished Failure both
 * build on that sorting.
 */
#include "platform/linux/SystemError.h"

#include <cerrno>
#include <cstring>

namespace tarnwick {

FailureKind FailureKindOf(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return FailureKind::DiskFull;
        case ENOENT:
        case ENOTDIR:
            return FailureKind::NotFound;
        case EACCES:
        case EPERM:
            return FailureKind::Denied;
        // Errors of a lost network mount, such as ESTALE or EHOSTDOWN, count the same as a failing
        // disk's EIO.
        case EIO:
        case ESTALE:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENOTCONN:
        case ECONNABORTED:
        case ECONNRESET:
            return FailureKind::Unreadable;
        default:
            return FailureKind::Other;
    }
}

AnsiString SystemErrorText(int error) {
    // Going by kind gives EDQUOT this wording too, where strerror would speak of a quota.
    return FailureKindOf(error) == FailureKind::DiskFull ? AnsiString("the disk is full")
                                                         : AnsiString(std::strerror(error));
}

Failure SystemFailure(int error) {
    return Failure{SystemErrorText(error), FailureKindOf(error)};
}

}  // namespace tarnwick
