#pragma once

#include <array>

namespace tarnwick {

// A row of the help table: one button of the window, or one key of it, with what it does, as
// --help and the manual page tarnwick(1) list them.
struct HelpTableRow {
    const char* name;  // the button's caption ("..." for the ellipsis) or the keys ("Ctrl+O")
    const char* what;  // what it does, as a short phrase
};

// The window's buttons, left to right, the overview's entries and the items of the log's
// context menu.
extern const std::array<HelpTableRow, 7> kWindowButtons;

// Every key of the window.
extern const std::array<HelpTableRow, 9> kWindowKeys;

}  // namespace tarnwick
