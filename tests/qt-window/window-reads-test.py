#!/usr/bin/env python3
"""The window as a screen reader reads it, through the accessibility bus (AT-SPI).

Usage: window-reads-test.py TARNWICK

Starts a virtual screen (Xvfb) and a D-Bus session with the accessibility bus in it, opens the
program TARNWICK on a small games storage made in a temporary folder, and reads the window
through pyatspi as a screen reader does: the log's role, name, text and lines, the greeting and
then the lines of a pass that the Recover button's action started, the text-inserted events
that brought those lines, the progress bar's name and value, every button's name and
description, and the overview of the pass under the log: its entries by name and description,
one of them chosen through its action, and the log's text then of that entry's lines alone. Exits 77 (skipped) where Xvfb, dbus-run-session, the accessibility bus or pyatspi
is missing; every wait has a bound.
"""

import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
SESSION_MARK = "TARNWICK_ACCESSIBILITY_SESSION"
# The whole run inside the session, and each wait in it.
SESSION_SECONDS = 840
WAIT_SECONDS = 120

BUS_LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")

GREETING = [
    "Usage: tarnwick [RootPath] [FileMask]",
    "  where [RootPath] - path to the games storage;",
    "  where [FileMask] - game archive file mask.",
    "",
    'Root path is set to "{root}"',
    'File mask is set to "*.7z"',
    'Press "Recover" button to recover with this settings',
    "",
]

BUTTONS = ["Recover", "Choose storage\u2026", "Stop", "Undo last pass", "Check"]

# The overview's entries after the pass over the storage of make_storage, and what each says.
OVERVIEW = {
    "All": "Show every line of the log",
    "1 changed": "Show only the lines of the folders with: changed",
    "1 OK": "Show only the lines of the folders with: OK",
}


def missing_tools():
    """What of the tools the test needs is not installed, in words; empty when all are."""
    missing = []
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            missing.append(tool)
    if not any(os.access(path, os.X_OK) for path in BUS_LAUNCHERS):
        missing.append("at-spi-bus-launcher")
    for module in ("pyatspi", "gi"):
        if importlib.util.find_spec(module) is None:
            missing.append("python module " + module)
    return missing


def start_screen():
    """Starts Xvfb on a free display; returns the process and the display's name."""
    read_end, write_end = os.pipe()
    screen = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + WAIT_SECONDS
    os.set_blocking(read_end, False)
    while not number.endswith(b"\n") and time.monotonic() < deadline and screen.poll() is None:
        try:
            chunk = os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.05)
            continue
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        screen.kill()
        screen.wait()
        raise RuntimeError("Xvfb gave no display")
    return screen, ":" + number.decode().strip()


def outside(program):
    """Runs this script again inside a D-Bus session of its own, on a screen of its own."""
    missing = missing_tools()
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIPPED
    screen, display = start_screen()
    try:
        environment = dict(os.environ, DISPLAY=display, **{SESSION_MARK: "1"})
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        session = subprocess.run(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), program],
            env=environment, timeout=SESSION_SECONDS + 30)
        return session.returncode
    finally:
        screen.terminate()
        try:
            screen.wait(timeout=10)
        except subprocess.TimeoutExpired:
            screen.kill()
            screen.wait()


def make_storage(root):
    """Two game folders: Alpha, whose launcher names an archive that is gone, and Bravo."""
    launchers = {"Alpha": ("runner Alpha/old.7z", "new.7z"), "Bravo": ("runner Bravo/b.7z", "b.7z")}
    for folder, (exec_value, archive) in launchers.items():
        os.mkdir(os.path.join(root, folder))
        with open(os.path.join(root, folder, folder + ".desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n" % (folder, exec_value))
        open(os.path.join(root, folder, archive), "wb").close()


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def inside(program):
    # The accessibility bus of this session, before pyatspi looks for it.
    bus_launcher = next(path for path in BUS_LAUNCHERS if os.access(path, os.X_OK))
    processes = [subprocess.Popen([bus_launcher, "--launch-immediately"],
                                  stdout=subprocess.DEVNULL)]
    try:
        return read_window(program, processes)
    finally:
        for process in reversed(processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def read_window(program, processes):
    import pyatspi
    from gi.repository import GLib

    context = GLib.MainContext.default()

    def wait_for(what, predicate, seconds=WAIT_SECONDS):
        """Waits for `predicate` to give a true value, handling the bus's events meanwhile."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                value = predicate()
            except Exception:  # an object that goes or comes as the window builds
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)
            while context.pending():
                context.iteration(False)
            time.sleep(0.05)

    work = tempfile.TemporaryDirectory(prefix="tarnwick-accessibility-")
    try:
        storage = os.path.join(work.name, "Games")
        os.mkdir(storage)
        make_storage(storage)
        home = os.path.join(work.name, "home")
        os.mkdir(home)
        runtime = os.path.join(work.name, "runtime")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_RUNTIME_DIR=runtime,
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                           QT_QPA_PLATFORM="xcb")
        if "ASAN_OPTIONS" in environment:
            # On a real X display the keyboard library hands strndup a buffer without a final
            # NUL, which strndup allows and strict string checks take for an overflow.
            environment["ASAN_OPTIONS"] += ":strict_string_checks=0"
        inserted = []

        def on_insert(event):
            if event.source is not None and event.source.name == "Activity log":
                inserted.append((event.detail1, event.any_data))

        pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")

        window_program = subprocess.Popen([program, storage], env=environment, cwd=work.name)
        processes.append(window_program)

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                child = desktop.getChildAtIndex(index)
                if child is not None and child.name == "tarnwick":
                    return child
            return None

        def find(root, predicate):
            """The objects below `root` that `predicate` takes, in the order of the tree."""
            found = []
            for index in range(root.childCount):
                child = root.getChildAtIndex(index)
                if child is None:
                    continue
                if predicate(child):
                    found.append(child)
                found.extend(find(child, predicate))
            return found

        app = wait_for("the program on the accessibility bus", application)
        logs = wait_for("the log", lambda: find(app, lambda o: o.name == "Activity log"))
        check(len(logs) == 1, "one object named Activity log, found %d" % len(logs))
        log = logs[0]
        check(log.getRole() == pyatspi.ROLE_TEXT,
              "the log is a text, not a " + log.getRoleName())
        states = log.getState()
        check(states.contains(pyatspi.STATE_MULTI_LINE), "the log is multi-line")
        check(states.contains(pyatspi.STATE_READ_ONLY), "the log is read-only")
        check(not states.contains(pyatspi.STATE_EDITABLE), "the log is not editable")
        check(states.contains(pyatspi.STATE_FOCUSABLE), "the log takes the focus")
        check(log.childCount == 0, "the log has no nameless parts, has %d" % log.childCount)
        check(log.description != "", "the log has a description")

        text = log.queryText()
        greeting = "\n".join(GREETING).format(root=storage + "/")

        def whole_text():
            return text.getText(0, -1)

        wait_for("the greeting in the log", lambda: whole_text() == greeting)
        check(text.characterCount == len(greeting), "the character count is the greeting's")

        def lines_by_offset():
            """The log's lines as a reader takes them, one line boundary after the other."""
            lines = []
            offset = 0
            while True:
                line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
                check(start == offset, "line at %d starts at %d" % (offset, start))
                lines.append(line)
                if end >= text.characterCount or end <= start:
                    return lines
                offset = end

        check("".join(lines_by_offset()) == greeting, "the greeting's lines read back whole")
        check(lines_by_offset()[4] == GREETING[4].format(root=storage + "/") + "\n",
              "a line is read with its line feed")

        buttons = [o for o in find(app, lambda o: o.getRole() == pyatspi.ROLE_PUSH_BUTTON)]
        check([b.name for b in buttons] == BUTTONS,
              "the buttons are %s" % [b.name for b in buttons])
        for button in buttons:
            check(button.description != "", "button %s has a description" % button.name)

        bars = find(app, lambda o: o.getRole() == pyatspi.ROLE_PROGRESS_BAR)
        check(len(bars) == 1, "one progress bar, found %d" % len(bars))
        bar = bars[0]
        check(bar.description != "", "the progress bar has a description")

        recover = buttons[0]
        action = recover.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, "Recover can be pressed, its actions are %s" % names)
        before = len(inserted)
        action.doAction(names.index("Press"))

        summary = "1 path(es) recovered"
        wait_for("the pass's summary in the log", lambda: summary in whole_text())
        wait_for("Recover enabled after the pass",
                 lambda: recover.getState().contains(pyatspi.STATE_SENSITIVE))
        after = whole_text()
        check(after.startswith(greeting + "\n"), "the pass's lines follow the greeting")
        pass_lines = after[len(greeting) + 1:].split("\n")
        for line in ('Processing "Alpha"...', 'Wrong path in Exec command: "Alpha/old.7z"',
                     '  changed to: "Alpha/new.7z"', 'Processing "Bravo"...OK', summary):
            check(line in pass_lines, "the log shows %r; it has %r" % (line, pass_lines))
        check("".join(lines_by_offset()) == after, "the pass's lines read back whole")
        with open(os.path.join(storage, "Alpha", "Alpha.desktop"), encoding="utf-8") as f:
            check("Exec=runner Alpha/new.7z\n" in f.read(), "the pass repaired Alpha's launcher")

        # The events told of every added character, in order, each where it went.
        wait_for("the events of the pass's lines",
                 lambda: sum(len(t) for _, t in inserted[before:]) >= len(after) - len(greeting))
        expected = len(greeting)
        for offset, added in inserted[before:]:
            check(offset == expected, "text inserted at %d, where %d was due" % (offset, expected))
            check(added == after[offset:offset + len(added)], "inserted text %r" % added)
            expected += len(added)
        check(expected == len(after), "the events brought the text to its end")

        wait_for("the bar's name", lambda: bar.name == "2 of 2 folders")
        value = bar.queryValue()
        check(value.currentValue == 2 and value.maximumValue == 2,
              "the bar's value is %s of %s" % (value.currentValue, value.maximumValue))

        # The overview of the pass: the strip and its entries, found by name.
        strips = find(app, lambda o: o.name == "Overview of the last run")
        check(len(strips) == 1, "one object named Overview of the last run, found %d" % len(strips))
        strip = strips[0]
        check(strip.description != "", "the overview has a description")

        def entries():
            return {o.name: o for o in find(strip, lambda o: o.name != "")}

        wait_for("the overview's entries", lambda: len(entries()) == 3)
        named = entries()
        check(sorted(named) == sorted(OVERVIEW), "the overview's entries are %s" % sorted(named))
        for name, description in OVERVIEW.items():
            check(named[name].description == description,
                  "entry %s is described as %r" % (name, named[name].description))
        check(named["All"].getState().contains(pyatspi.STATE_CHECKED), "All is chosen")

        def choose(entry):
            action = entry.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            for wanted in ("Toggle", "Press"):
                if wanted in names:
                    action.doAction(names.index(wanted))
                    return
            raise Failure("entry %s cannot be chosen, its actions are %s" % (entry.name, names))

        choose(named["1 OK"])
        bravo = 'Processing "Bravo"...OK'
        wait_for("the log to show the OK folder alone", lambda: whole_text() == bravo)
        check(text.characterCount == len(bravo), "the character count is that of the lines shown")
        check(named["1 OK"].getState().contains(pyatspi.STATE_CHECKED), "1 OK is chosen")
        choose(named["All"])
        wait_for("the whole log again", lambda: whole_text() == after)
        print("the window reads as a screen reader needs it")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        # The program goes before its storage does.
        window_program = processes[1:]
        for process in window_program:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        work.cleanup()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.environ.get(SESSION_MARK) == "1":
        signal.alarm(SESSION_SECONDS)  # a bound on the whole run inside the session
        return inside(sys.argv[1])
    return outside(os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    sys.exit(main())
