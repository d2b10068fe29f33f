#pragma once

namespace tarnwick {

// How the desktop that launches desktop entry files reads an Exec value.
enum class ExecReading {
    // The text as it stands: double quotes group, "%%" is "%", and "\" is a path delimiter.
    Raw,
    // In the two layers of the Desktop Entry Specification: the key file's escapes first, then
    // the Exec quoting and field codes, as GLib reads them; names are UTF-8.
    Desktop,
};

// The reading of the system the tool runs on: Desktop on Linux, where the desktop launches the
// files; Raw on Windows, where "\" is the path delimiter.
ExecReading SystemExecReading();

}  // namespace tarnwick
