#pragma once

#include <initializer_list>

#include "base/AnsiString.h"

namespace tarnwick {

// Every text that tarnwick-cli itself writes to standard error, one entry each in the table of
// CliMessage.cpp. A "%s" of an entry stands for one of the texts given with it, in their order.
enum class CliMessage {
    // Usage errors, each one line after the program's name; kTryHelp follows them.
    UnknownOption,      // "unknown option '%s'"
    NeedsNumber,        // "option '%s' needs a number"
    NeedsFormat,        // "option '%s' needs a format: 'text' or 'json'"
    TakesNoValue,       // "option '%s' takes no value"
    InvalidJobs,        // "invalid number of jobs '%s' (1 to %s)"
    InvalidSeconds,     // "invalid number of seconds '%s'"
    UnknownFormat,      // "unknown format '%s'"
    TooManyArguments,   // "too many arguments"
    TakesNoMask,        // "%s takes no file mask"
    MaskHoldsFolder,    // "the file mask '%s' holds a folder; it may hold no '/', '\' or ':'"
    Conflict,           // "%s and %s do not go together"
    UnreadableCommand,  // "the command line cannot be read: %s"
    TryHelp,            // "Try 'tarnwick-cli --help' for more information."
    // Said while a run waits for the lock of the storage.
    Waiting,  // "%s; waiting for it to end"
    // An error that ended a run without a message of its own.
    UnexpectedError,  // "unexpected error"
};

// The entry's text with each "%s" replaced by the next of `texts` as it is (a "%s" in a text
// given stays as it is); a "%s" without a text left stays too.
AnsiString CliText(CliMessage message, std::initializer_list<AnsiString> texts = {});

// A line of standard error: the program's name, ": ", the text and a line feed.
AnsiString CliErrorLine(const AnsiString& text);

}  // namespace tarnwick
