#!/usr/bin/env python3
"""Checks the links of the project's Markdown files.

    tests/docs_links.py SOURCE_DIR [FILE.md ...]

Every `](#anchor)` must name a heading of its own file, every `](path)` a
file or folder of the tree (relative to the file that links it), and every
`](file.md#anchor)` a heading of that file; addresses with a scheme
(https:, mailto:) are left alone. Without files it checks README.md,
HACKING.md, CHANGELOG.md and docs/*.md. Each broken link is printed as
FILE:LINE: the link and why; the status is 1 when there is any.
"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def slug(heading):
    """The anchor GitHub gives a heading: lower case, its punctuation gone,
    spaces as hyphens."""
    text = re.sub(r"`|\*\*|\*|_(?=\w)|(?<=\w)_", "", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def lines_outside_code(path):
    """(line number, text) of every line outside fenced code blocks."""
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def anchors(path):
    found = set()
    counts = {}
    for _, line in lines_outside_code(path):
        match = HEADING.match(line)
        if match:
            base = slug(match.group(2))
            count = counts.get(base, 0)
            counts[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def broken_links(path, root):
    for number, line in lines_outside_code(path):
        # Inline code is not a link.
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = (path.parent / file_part).resolve() if file_part else path
            if not linked.exists():
                yield number, target, f"{file_part} does not exist"
                continue
            if root not in linked.parents and linked != root:
                yield number, target, f"{file_part} is outside the tree"
                continue
            if anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                yield number, target, f"no heading in {linked.relative_to(root)} has the anchor #{anchor}"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = pathlib.Path(sys.argv[1]).resolve()
    files = [pathlib.Path(name) for name in sys.argv[2:]]
    if not files:
        files = [root / name for name in ("README.md", "HACKING.md", "CHANGELOG.md")]
        files += sorted((root / "docs").glob("*.md"))
    failures = 0
    for path in files:
        path = path.resolve()
        if not path.exists():
            print(f"{path}: missing")
            failures += 1
            continue
        for number, target, why in broken_links(path, root):
            print(f"{path.relative_to(root)}:{number}: ({target}): {why}")
            failures += 1
    checked = ", ".join(str(path.resolve().relative_to(root)) for path in files)
    print(f"{failures} broken links in {checked}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
