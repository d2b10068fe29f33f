/*
 * Maps each outcome kind to a fixed string through one switch; the strings are literals, so the
 * returned pointer stays valid for the whole run and is not the caller's to free.
 */
#include "recovery/Outcome.h"

namespace tarnwick {

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return "ok";
        case Outcome::Changed:
            return "changed";
        case Outcome::WouldChange:
            return "would_change";
        case Outcome::WouldFail:
            return "would_fail";
        case Outcome::NoDesktopEntry:
            return "no_desktop_entry";
        case Outcome::FolderNotInExec:
            return "folder_not_in_exec";
        case Outcome::NotRecognised:
            return "not_recognised";
        case Outcome::NoArchive:
            return "no_archive";
        case Outcome::UnsafeName:
            return "unsafe_name";
        case Outcome::WriteFailed:
            return "write_failed";
        case Outcome::LeadsOutside:
            return "leads_outside";
        case Outcome::ChangedDuring:
            // Unlike the other names, this one is not its enumerator in snake case, so names
            // cannot be derived from the enumerators.
            return "changed_during_pass";
        case Outcome::NameNotExact:
            return "name_not_exact";
        case Outcome::PassedOver:
            return "passed_over";
        case Outcome::TooLarge:
            return "too_large";
        case Outcome::ReadFailed:
            return "read_failed";
    }
    // Reached only by a value outside the enumerators, such as a number cast to Outcome.
    return "unknown";
}

}  // namespace tarnwick
