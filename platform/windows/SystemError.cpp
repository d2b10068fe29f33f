/*
 * Turns error codes of Windows into the failures and texts that the tool passes on. FailureKindOf
 * sorts a code into a kind, SystemMessage words it, and SystemFailure joins the two.
 * SystemErrorText is the plainer way to a text: apart from a full disk it takes the system's words
 * in its default language. Where the system has no text for a code, both text functions give
 * "error N".
 */
#include "platform/windows/SystemError.h"

#include <string>

namespace tarnwick {

// Codes without a case are Other, even some that SystemMessage has words for, such as
// ERROR_SHARING_VIOLATION.
FailureKind FailureKindOf(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FailureKind::DiskFull;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return FailureKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return FailureKind::Denied;
        case ERROR_READ_FAULT:
        case ERROR_CRC:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_NETNAME_DELETED:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_SEM_TIMEOUT:
        case ERROR_DEV_NOT_EXIST:
            return FailureKind::Unreadable;
        default:
            return FailureKind::Other;
    }
}

Failure SystemFailure(DWORD error) {
    return Failure{SystemMessage(error), FailureKindOf(error)};
}

AnsiString SystemErrorText(DWORD error) {
    if (FailureKindOf(error) == FailureKind::DiskFull) {
        return "the disk is full";
    }
    char buffer[512];
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, buffer, sizeof buffer, nullptr);
    // Trims from the end: "Access is denied.\r\n" becomes "Access is denied". A text of nothing
    // but such characters shrinks to length 0 and is reported by its number.
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' ||
                          buffer[length - 1] == ' ' || buffer[length - 1] == '.')) {
        --length;
    }
    if (length == 0) {
        return "error " + std::to_string(error);
    }
    return AnsiString(buffer, length);
}

AnsiString SystemMessage(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return "No such file or directory";
        case ERROR_DIRECTORY:
            return "Not a directory";
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return "File exists";
        case ERROR_ACCESS_DENIED:
            return "Permission denied";
        case ERROR_WRITE_PROTECT:
            return "Read-only file system";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "the file is in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        default:
            break;
    }
    // Stays null if no text is found, which LocalFree accepts.
    char* text = nullptr;
    // The system allocates the text and stores its address in `text`, hence the cast, and
    // LocalFree releases it once it is copied. Inserts such as %1 are left as they are, since no
    // arguments are passed for them.
    const auto format = [&](DWORD language) {
        return ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, language, reinterpret_cast<char*>(&text), 0,
                                nullptr);
    };
    // A system without English texts fails this call; language 0 then lets it choose one that it
    // has.
    DWORD length = format(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (length == 0) {
        length = format(0);
    }
    AnsiString message = length > 0 ? AnsiString(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    // The system ends its sentences with a full stop and a line break; the caller adds its own.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

}  // namespace tarnwick
