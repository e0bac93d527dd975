#!/usr/bin/env python3
"""Writes docs/messages.md from the message catalogue (src/geometry/messages.def), or with
--check says whether the file is as the catalogue would write it.

Usage: messages_doc.py [--check] [SOURCE_DIR]    (default: the folder above this script)
"""
import os
import re
import sys

ENTRY = re.compile(r'SHEETNEST_MESSAGE\(\s*(\w+),\s*(\w+),\s*"([^"]*)",\s*'
                   r'((?:"(?:\\.|[^"\\])*"\s*)+),\s*((?:"(?:\\.|[^"\\])*"\s*)+)\)', re.S)
LITERAL = re.compile(r'"((?:\\.|[^"\\])*)"')

KINDS = [
    ("Report", "Report lines (console and log)",
     "Each line as the report writes it; the two columns mean the same, line for line."),
    ("Warning", "Warnings", "One line `Warning! <text>` on standard error; the run goes on."),
    ("Error", "Errors",
     "Told once for the whole job (`Warning! <text>` on standard error, or the plain line of "
     "the log's and the console's failures), then the job ends."),
    ("Console", "Errors of part drawings",
     "A line on standard output, then the job ends."),
    ("Text", "Pieces of other messages", "Put into the messages above."),
    ("Progress", "The progress line (standard error only)",
     "Pieces of the line the progress shows, joined by two blanks."),
    ("Help", "Help and version", "On standard output with `--help` and `--version`."),
]


def literal(text):
    """The text of one or more C string literals, escapes undone."""
    out = "".join(LITERAL.findall(text))
    return out.replace('\\"', '"').replace("\\n", "\n").replace("\\\\", "\\")


def entries(source):
    path = os.path.join(source, "src", "geometry", "messages.def")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"//[^\n]*", "", text)
    return [(kind, key, status, literal(zh), literal(en))
            for kind, key, status, zh, en in ENTRY.findall(text)]


def cell(text):
    return "`" + text.replace("`", "'").replace("|", "\\|").replace("\n", "↵") + "`"


def document(source):
    found = entries(source)
    lines = [
        "# Messages",
        "",
        "Every line sheetnest writes for people, in Chinese (`--language zh`, the default) and "
        "in English (`--language en`), with the exit status that goes with it (`-`: the run goes "
        "on). `{1}`, `{2}`, ... stand for what the message names: paths and part names as "
        "they were read, numbers as the report writes them. Both texts are written in the "
        "report encoding (`--encoding`, GBK or UTF-8).",
        "",
        "The exit status of a whole run: 0 when every part was placed, 2 when parts were left "
        "off (named in the report and in a warning), 1 for every failure.",
        "",
        "This file is made from the catalogue `src/geometry/messages.def` by "
        "`scripts/messages_doc.py`; the test `docs.messages` fails when it is out of date.",
        "",
        "## Adding a message",
        "",
        "1. Add one line to `src/geometry/messages.def`, in the section of its kind:",
        "   `SHEETNEST_MESSAGE(Warning, MyKey, \"-\", \"中文{1}\", \"English {1}\")` "
        "(kind, key, exit status, Chinese, English; the same `{n}` in both).",
        "2. Use it by its key: `warn(Msg::MyKey, {path})`, `fatal(Msg::MyKey, {path, line})`, "
        "`fatalOnConsole(...)`, or `say(Msg::MyKey, {...})` for the text itself (in the run's "
        "language and encoding). Arguments are strings or whole numbers, put in as they are.",
        "3. Run `scripts/messages_doc.py` to write this file again.",
        "",
    ]
    for kind, title, about in KINDS:
        rows = [e for e in found if e[0] == kind]
        if not rows:
            continue
        lines += [f"## {title}", "", about, ""]
        if kind == "Help":
            for _, key, status, zh, en in rows:
                lines += [f"### {key} (status {status})", "", "```", zh.rstrip("\n"), "```", "",
                          "```", en.rstrip("\n"), "```", ""]
            continue
        lines += ["| key | status | zh | en |", "|---|---|---|---|"]
        for _, key, status, zh, en in rows:
            lines.append(f"| {key} | {status} | {cell(zh)} | {cell(en)} |")
        lines.append("")
    return "\n".join(lines)


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    source = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    text = document(source)
    target = os.path.join(source, "docs", "messages.md")
    if "--check" in sys.argv[1:]:
        try:
            with open(target, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = ""
        if current != text:
            print(f"{target} is not as the catalogue writes it: run scripts/messages_doc.py")
            return 1
        missing = [key for _, key, _, _, _ in entries(source) if f"| {key} |" not in current
                   and f"### {key} " not in current]
        if missing:
            print("not in docs/messages.md: " + ", ".join(missing))
            return 1
        return 0
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
