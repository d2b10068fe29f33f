/*
 * The rows that LaunchHelpText prints under "Buttons:" and "Keys:", in the order they stand here.
 * ControlLines pads each name to column 31 and wraps the phrase beside it at 79 characters.
 */
#include "app/HelpTable.h"

namespace tarnwick {

// The size 7 also stands in the header's declaration, so a new row changes both; a row too few
// would leave null pointers at the end.
const std::array<HelpTableRow, 7> kWindowButtons = {{
    {"Check", "show what Recover would change, and change nothing"},
    {"Recover", "run one recovery pass over the games storage"},
    {"Choose storage...", "pick the games storage; dropping a folder on the window picks it too"},
    {"Stop", "end a running pass or check after the folder in hand"},
    {"Undo last pass", "revert the newest pass of the undo journal not undone yet"},
    {"All, 37 archive not found, ...",
     "the overview under the log: how many folders of each kind the last run had; choosing "
     "one shows only its folders' lines, All shows every line"},
    {"Copy, Select All, Save log as...",
     "the log's context menu (right click); with a filter on, Save shown lines as..."},
}};

// A name of up to 27 characters shares its line with its phrase; the scrolling keys are longer, so
// their phrase starts on the next line.
const std::array<HelpTableRow, 9> kWindowKeys = {{
    {"Tab", "move the focus between the log, the overview's entries and the buttons"},
    {"Enter, Space",
     "press the button or choose the overview entry that has the focus; Enter in the log "
     "does nothing"},
    {"Ctrl+K", "Check"},
    {"Ctrl+O", "Choose storage..."},
    {"Ctrl+Z",
     "Undo last pass; nothing while a pass or an undo runs or when there is "
     "nothing to undo"},
    {"Escape", "Stop: end a running pass or check after the folder in hand; nothing otherwise"},
    {"Ctrl+Q, Ctrl+W", "close the window"},
    {"Up, Down, Page Up, Page Down, Ctrl+Home, Ctrl+End",
     "scroll the log; with Shift they select text"},
    {"Ctrl+A, Ctrl+C", "select all of the log; copy the selection"},
}};

}  // namespace tarnwick
