#pragma once

#include "base/AnsiString.h"

namespace tarnwick {

// The names that a rewrite gives its new content in the staging folder beside a file: a number
// of the run's own, "-", and a counter. A name of that shape that another run gave was left
// behind by a run that was killed, since one writer at a time holds a storage, and the next
// writing run removes it; so it does with the names of earlier versions, whose first number was
// their process's id. The run's number is drawn at random, once: process ids come again, and in
// a container every run may have the same one.

// A name that no other staged name of this run, or of any other, has.
AnsiString NextStagedName();

// Whether `name` has the shape of a staged name ("<digits>-<digits>") and this run did not give
// it.
bool IsStagedByAnotherRun(const AnsiString& name);

}  // namespace tarnwick
