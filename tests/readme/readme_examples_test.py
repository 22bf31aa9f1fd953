#!/usr/bin/env python3
"""Runs the examples in README.md against the built programs, so the README cannot drift.

How README.md marks its code blocks (the info string after the opening fence):

- ```console: an example that is run. Each line starting with "$ " is a command, run by sh in a
  temporary folder of the block's own (the commands of a block share it) in which "build" leads
  to the build tree, so "build/bin/..." and "build/samples/..." work as written. A command may end
  with a note: "# exit N" (without it, 0 is expected), "# makes FILE..." (the files and folders
  it makes or changes; it must make or change exactly those), or both, as "# exit 1, makes map.png". The lines after a
  command are what it prints, stdout and stderr each in its own order: each line matches the
  next line of one of them, a line "..." stands for any number of lines, and a word in CAPITALS
  (REASON, DIR, N) stands for any text. Unless the lines end with "...", nothing else is printed.
- ```sh: commands that are not run; the block's first line says why ("# Not run by the README
  test: ...").
- ```text: text that is no command.

An inline code span naming a program in build/bin/ is a synopsis, with a word in CAPITALS,
"[" or "..." in it; an example belongs in a console block.

Usage: readme_examples_test.py README.md BUILD_DIR
"""

import os
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

# A word in capitals, or several in a row ("FULL PATH"), stands for any text.
PLACEHOLDER = re.compile(r"\b[A-Z]+(?: [A-Z]+)*\b")
NOTE_ITEM = re.compile(r"exit (\d+)|makes (\S+(?: \S+)*)")
NOT_RUN = "# Not run by the README test: "
TIMEOUT_SECONDS = 120


@dataclass
class Example:
    line: int  # of the "$ " line in README.md
    command: str
    exit_status: int = 0
    makes: list[str] = field(default_factory=list)
    output: list[str] = field(default_factory=list)


@dataclass
class Block:
    line: int
    kind: str
    lines: list[str]


def read_blocks(readme: list[str]) -> tuple[list[Block], list[str]]:
    """The fenced blocks of the README, and the faults of its marking."""
    blocks, faults = [], []
    i = 0
    while i < len(readme):
        fence = readme[i].lstrip(" ")
        if not fence.startswith("```"):
            i += 1
            continue
        start, kind = i + 1, fence[3:].strip()
        indent = len(readme[i]) - len(fence)  # a block inside a list item
        end = next((j for j in range(i + 1, len(readme))
                    if readme[j].lstrip(" ").startswith("```")), None)
        if end is None:
            faults.append(f"README.md:{start}: a code block is not closed")
            break
        if kind not in ("console", "sh", "text"):
            faults.append(f"README.md:{start}: a code block must be console, sh or text: "
                          f"'{kind}'")
        lines = [line[min(indent, len(line) - len(line.lstrip(" "))):]
                 for line in readme[i + 1:end]]
        blocks.append(Block(start, kind, lines))
        i = end + 1
    return blocks, faults


def read_note(note: str, example: Example) -> bool:
    """Takes the note after a command's "#"; False when it is no note of this kind."""
    for item in note.split(", "):
        match = NOTE_ITEM.fullmatch(item)
        if not match:
            return False
        if match[1]:
            example.exit_status = int(match[1])
        else:
            example.makes += match[2].split()
    return True


def read_examples(block: Block) -> tuple[list[Example], list[str]]:
    examples, faults = [], []
    lines = iter(enumerate(block.lines, block.line + 1))
    for number, text in lines:
        if text.startswith("$ "):
            command = text[2:]
            while command.endswith("\\"):
                command += "\n" + next(lines)[1]
            example = Example(number, command)
            head, hash_mark, note = command.rpartition(" # ")
            if hash_mark:
                if not read_note(note, example):
                    faults.append(f"README.md:{number}: a note must be 'exit N', 'makes FILE...'"
                                  f" or both: '{note}'")
                example.command = head.rstrip()
            examples.append(example)
        elif examples:
            examples[-1].output.append(text)
        else:
            faults.append(f"README.md:{number}: a console block starts with a command ('$ ')")
    return examples, faults


def line_pattern(expected: str) -> re.Pattern:
    parts = PLACEHOLDER.split(expected)
    return re.compile(".+?".join(re.escape(part) for part in parts))


def output_faults(expected: list[str], out: str, err: str) -> list[str]:
    """How the printed lines differ from the expected ones. Which of stdout and stderr a line
    comes from is not shown, and how the two interleave is not known, so a "..." lets each
    stream skip lines until its next matched one."""
    streams = [out.splitlines(), err.splitlines()]
    at = [0, 0]
    may_skip = [False, False]
    for wanted in expected:
        if wanted == "...":
            may_skip = [True, True]
            continue
        pattern = line_pattern(wanted.rstrip())
        found = None
        for s, stream in enumerate(streams):
            ahead = range(at[s], len(stream) if may_skip[s] else min(at[s] + 1, len(stream)))
            j = next((j for j in ahead if pattern.fullmatch(stream[j].rstrip())), None)
            if j is not None:
                found = (s, j)
                break
        if found is None:
            return [f"no printed line matches '{wanted}'"]
        at[found[0]] = found[1] + 1
        may_skip[found[0]] = False
    rest = [line for s in (0, 1) if not may_skip[s] for line in streams[s][at[s]:]]
    return [f"printed more than shown, from '{rest[0]}'"] if rest else []


def snapshot(folder: Path) -> dict[str, tuple[int, int]]:
    """Every path under folder with its size and modification time, the build tree left out."""
    paths = {}
    for top, dirs, files in os.walk(folder):
        if Path(top) == folder:
            dirs[:] = [d for d in dirs if d != "build"]
            files = [f for f in files if f != "build"]
        for name in dirs + files:
            path = Path(top) / name
            info = path.lstat()
            paths[str(path.relative_to(folder))] = (info.st_size, info.st_mtime_ns)
    return paths


def run_example(example: Example, folder: Path, env: dict[str, str]) -> list[str]:
    before = snapshot(folder)
    try:
        run = subprocess.run(["sh", "-c", example.command], cwd=folder, env=env,
                             capture_output=True, text=True, errors="replace",
                             timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return [f"did not end within {TIMEOUT_SECONDS} s"]
    faults = []
    if run.returncode != example.exit_status:
        faults.append(f"exit status {run.returncode}, the README says {example.exit_status}")
    faults += output_faults(example.output, run.stdout, run.stderr)
    after = snapshot(folder)
    made = [name for name, state in after.items() if before.get(name) != state]
    for name in example.makes:
        if not (folder / name).exists():
            faults.append(f"made no {name}")
    listed = [Path(name) for name in example.makes]
    unlisted = sorted(name for name in made
                      if not any(Path(name) == m or m in Path(name).parents for m in listed))
    if unlisted:
        faults.append(f"made {', '.join(unlisted)}, which the README does not say")
    if faults:
        faults.append("stdout:\n" + run.stdout + "stderr:\n" + run.stderr)
    return faults


def synopsis_faults(readme: list[str]) -> list[str]:
    faults = []
    for number, text in enumerate(readme, 1):
        for span in re.findall(r"`([^`]*build/bin/[^`]+)`", text):
            if not (PLACEHOLDER.search(span) or "[" in span or "..." in span):
                faults.append(f"README.md:{number}: '{span}' is an example: put it into a "
                              "console block")
    return faults


def main() -> int:
    readme_path, build_dir = Path(sys.argv[1]), Path(sys.argv[2]).resolve()
    readme = readme_path.read_text(encoding="utf-8").splitlines()
    blocks, faults = read_blocks(readme)
    faults += synopsis_faults(readme)
    run_count = 0
    # A session's own runtime folder, which Qt expects (it warns on stderr without one), and the
    # messages of the C library in English, as the README quotes them.
    runtime = tempfile.TemporaryDirectory(prefix="vardok-readme-runtime-")
    env = dict(os.environ, LC_ALL="C.UTF-8", XDG_RUNTIME_DIR=runtime.name)
    for block in blocks:
        if block.kind == "sh":
            if not block.lines or not block.lines[0].startswith(NOT_RUN):
                faults.append(f"README.md:{block.line}: an sh block's first line says why it is "
                              f"not run: '{NOT_RUN}REASON'")
            else:
                print(f"not run (README.md:{block.line}): {block.lines[0][len(NOT_RUN):]}")
            continue
        if block.kind != "console":
            continue
        examples, block_faults = read_examples(block)
        faults += block_faults
        with tempfile.TemporaryDirectory(prefix="vardok-readme-") as name:
            folder = Path(name)
            (folder / "build").symlink_to(build_dir)
            for example in examples:
                print(f"README.md:{example.line}: $ {example.command}", flush=True)
                run_count += 1
                faults += [f"README.md:{example.line}: {fault}"
                           for fault in run_example(example, folder, env)]
    print(f"{run_count} examples run, {sum(b.kind == 'sh' for b in blocks)} blocks not run")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
