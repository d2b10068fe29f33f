/*
 * Turns a CliMessage and its arguments into the words for standard error. CliText uses the
 * enumerator's value as an index into a constant table, and a compile-time check keeps that index
 * valid by holding the rows to the enum's order. CliErrorLine then frames a finished text as a
 * line.
 */
#include "cli/CliMessage.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tarnwick {

namespace {

constexpr const char* kProgram = "tarnwick-cli";

// In the order of CliMessage.
constexpr std::array<std::pair<CliMessage, const char*>, 15> kTexts = {{
    {CliMessage::UnknownOption, "unknown option '%s'"},
    {CliMessage::NeedsNumber, "option '%s' needs a number"},
    {CliMessage::NeedsFormat, "option '%s' needs a format: 'text' or 'json'"},
    {CliMessage::TakesNoValue, "option '%s' takes no value"},
    {CliMessage::InvalidJobs, "invalid number of jobs '%s' (1 to %s)"},
    {CliMessage::InvalidSeconds, "invalid number of seconds '%s'"},
    {CliMessage::UnknownFormat, "unknown format '%s'"},
    {CliMessage::TooManyArguments, "too many arguments"},
    {CliMessage::TakesNoMask, "%s takes no file mask"},
    {CliMessage::MaskHoldsFolder,
     "the file mask '%s' holds a folder; it may hold no '/', '\\' or ':'"},
    {CliMessage::Conflict, "%s and %s do not go together"},
    {CliMessage::UnreadableCommand, "the command line cannot be read: %s"},
    {CliMessage::TryHelp, "Try 'tarnwick-cli --help' for more information."},
    {CliMessage::Waiting, "%s; waiting for it to end"},
    {CliMessage::UnexpectedError, "unexpected error"},
}};

// Compares each row's enumerator with its index. A row dropped from the middle is caught too:
// those after it move up, and their values no longer match.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        if (static_cast<std::size_t>(kTexts[i].first) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InOrder(), "the texts stand in the order of CliMessage");

}  // namespace

AnsiString CliText(CliMessage message, std::initializer_list<AnsiString> texts) {
    const AnsiString pattern = kTexts[static_cast<std::size_t>(message)].second;
    AnsiString text;
    const AnsiString* next = texts.begin();
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        // Scans the pattern alone, never the inserted text, so an argument's own "%s" is not
        // expanded. InvalidJobs with "0" and "256" gives "invalid number of jobs '0' (1 to 256)".
        if (pattern.compare(at, 2, "%s") == 0 && next != texts.end()) {
            text += *next++;
            // Moves onto the "s"; the loop's own step then passes it.
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

AnsiString CliErrorLine(const AnsiString& text) {
    return AnsiString(kProgram) + ": " + text + "\n";
}

}  // namespace tarnwick
