#!/usr/bin/env python3
"""tarnwick-cli --format=json over copies of the sample storage, read with Python's json module:
every line is one JSON object, one per game folder in the order of the text run, then the
summary; outcomes agree with the text lines; both runs leave the same files."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

OUTCOMES = {"ok", "changed", "would_change", "would_fail", "no_desktop_entry",
            "folder_not_in_exec", "not_recognised", "no_archive", "unsafe_name", "write_failed",
            "leads_outside", "changed_during_pass",
            "name_not_exact", "passed_over", "too_large", "read_failed"}
FIELDS = {"folder", "desktop_entry", "outcome", "exec_before", "exec_after", "path", "new_path",
          "actions_changed", "error"}


def run(cli, root, *options):
    done = subprocess.run([cli, *options, root], capture_output=True, check=False)
    return done.returncode, done.stdout.decode("utf-8")


def tree(root):
    files = {}
    for folder, subfolders, names in os.walk(root):
        # Each run's undo journal is its own, named by its start time.
        if ".tarnwick" in subfolders:
            subfolders.remove(".tarnwick")
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def folders_of_text(text):
    """(folder, outcome) as the text run's lines tell them."""
    folders = []
    for line in text.splitlines():
        if line.startswith('Processing "'):
            name = line[len('Processing "'):line.rindex('"...')]
            folders.append([name, "ok" if line.endswith("...OK") else None])
        elif folders and folders[-1][1] is None:
            for prefix, outcome in (("  changed to:", "changed"),
                                    ("  would change to:", "would_change"),
                                    ("  desktop entry not found:", "no_desktop_entry"),
                                    ("  path entry in Exec value not found:", "folder_not_in_exec"),
                                    ("  path entry in Exec value not recognised:", "not_recognised"),
                                    ("  game archive not found", "no_archive"),
                                    ("  game archive name cannot be written safely:", "unsafe_name"),
                                    ("  name cannot be read exactly:", "name_not_exact"),
                                    ("  passed over for its attributes:", "passed_over"),
                                    ("  desktop entry file too large:", "too_large"),
                                    ("  desktop entry file cannot be read:", "read_failed")):
                if line.startswith(prefix):
                    folders[-1][1] = outcome
    return [tuple(f) for f in folders]


def check(cli, sample, options):
    with tempfile.TemporaryDirectory() as work:
        text_root = os.path.join(work, "text") + "/"
        json_root = os.path.join(work, "json") + "/"
        shutil.copytree(sample, text_root)
        shutil.copytree(sample, json_root)
        text_status, text = run(cli, text_root, *options)
        json_status, report = run(cli, json_root, "--format=json", *options)
        assert text_status == json_status == 0, (text_status, json_status)

        lines = report.splitlines()
        objects = [json.loads(line) for line in lines]
        *folders, last = objects
        assert set(last) == {"summary"}, last
        summary = last["summary"]
        assert summary["exit_status"] == json_status
        assert summary["end"] == "completed"
        assert set(summary["counts"]) == OUTCOMES
        assert sum(summary["counts"].values()) == len(folders) == summary["folders_done"]

        expected = folders_of_text(text)
        assert [(o["folder"], o["outcome"]) for o in folders] == expected, (folders, expected)
        recovered = 0
        for o in folders:
            assert FIELDS <= set(o), o
            assert o["outcome"] in OUTCOMES
            assert summary["counts"][o["outcome"]] >= 1
            assert isinstance(o["actions_changed"], list)
            if o["outcome"] in ("changed", "would_change"):
                recovered += 1
                assert o["exec_after"] and o["new_path"] and o["path"], o
            else:
                assert o["exec_after"] is None, o
        assert summary["recovered"] == recovered
        assert tree(text_root) == tree(json_root)


def main():
    cli, sample = sys.argv[1], sys.argv[2]
    for options in ([], ["--dry-run"]):
        check(cli, sample, options)
    print("the JSON report agrees with the text run")


if __name__ == "__main__":
    main()
