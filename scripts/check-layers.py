#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or of a layer beside it
that it may not use. The layers, from the bottom:

  base      base/: the text type and the system's code page, on the standard library alone
  text      text/: pure text helpers every layer may use (formatting, the mask matcher, paths as
            text, exceptions and the text they are shown with, JSON text)
  platform  platform/: the operating system, one implementation for Linux and one for Windows
  recovery  recovery/: the recovery pass, the repair, the desktop entry file access, the journal
  window    app/*.{h,cpp}: the window logic that both skins share
  cli       cli/: the command-line tool (beside the window logic, never using it)
  skin      app/qt/, app/win32/: the two windows (never each other, never the command-line tool)

Tests, benchmarks and fuzz targets may use every layer."""
import os
import re
import sys

ORDER = ["base", "text", "platform", "recovery", "window", "cli", "skin"]
MAY_USE = {
    "base": {"base"},
    "text": {"base", "text"},
    "platform": {"base", "text", "platform"},
    "recovery": {"base", "text", "platform", "recovery"},
    "window": {"base", "text", "platform", "recovery", "window"},
    "cli": {"base", "text", "platform", "recovery", "cli"},
    "skin": {"base", "text", "platform", "recovery", "window", "skin"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    """The layer of a file or header path relative to the source root; None outside them."""
    parts = path.split("/")
    if parts[0] == "base":
        return "base"
    if parts[0] == "platform":
        return "platform"
    if parts[0] == "text":
        return "text"
    if parts[0] == "recovery":
        return "recovery"
    if parts[0] == "cli":
        return "cli"
    if parts[0] == "app":
        if len(parts) > 2 and parts[1] in ("qt", "win32"):
            return "skin:" + parts[1]
        return "window"
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = []
    checked = 0
    for top in ("base", "text", "platform", "recovery", "app", "cli"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                own = layer_of(path)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    includes = INCLUDE.findall(f.read())
                checked += 1
                for header in includes:
                    other = layer_of(header)
                    if other is None:
                        continue  # a header of the same folder, generated, or of a library
                    own_kind, other_kind = own.split(":")[0], other.split(":")[0]
                    # Each skin is a layer of its own: neither uses the other.
                    beside = own_kind == other_kind == "skin" and own != other
                    if other_kind not in MAY_USE[own_kind] or beside:
                        problems.append(f"{path}: includes {header} ({other} above or beside {own})")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layering")
        return 1
    print(f"layering holds in {checked} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
