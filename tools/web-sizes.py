#!/usr/bin/env python3
"""The download size of each demo of the web build, against the README.

A demo downloads its .js, .wasm and .data; the README's sentence "a demo
downloads ... besides the ... page" names each demo's size in KiB.  --check
fails when a size there is off by more than 5 % (the library grows a little
with most changes, so an exact figure would fail every build); --update
writes the sizes of the build into the README.

  tools/web-sizes.py --site build/web/site --check README.md
  tools/web-sizes.py --site build/web/site --update README.md
"""

import argparse
import os
import re
import sys

SENTENCE = re.compile(r"a demo downloads (?P<low>[\d.]+) to (?P<high>[\d.]+) MiB \((?P<list>.*?)\) besides", re.S)
ENTRY = re.compile(r"`(?P<name>\w+)`(?P<gap>\s+)(?P<kib>\d+)")
TOLERANCE = 0.05


def sizes(site):
    """KiB per demo: the sum of its .js, .wasm and .data files."""
    found = {}
    for name in os.listdir(site):
        stem, ext = os.path.splitext(name)
        if ext in (".js", ".wasm", ".data"):
            found[stem] = found.get(stem, 0) + os.path.getsize(os.path.join(site, name))
    return {stem: round(size / 1024) for stem, size in found.items() if os.path.exists(os.path.join(site, stem + ".wasm"))}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--check", metavar="README")
    group.add_argument("--update", metavar="README")
    args = parser.parse_args()
    built = sizes(args.site)
    path = args.check or args.update
    text = open(path, encoding="utf-8").read()
    match = SENTENCE.search(text)
    if not match:
        sys.exit(f"{path}: no sentence \"a demo downloads ... besides\"")
    entries = list(ENTRY.finditer(match.group("list")))
    named = {e.group("name") for e in entries}
    problems = [f"{name}: built, but not in the README" for name in sorted(set(built) - named)]
    for e in entries:
        name, kib = e.group("name"), int(e.group("kib"))
        if name not in built:
            problems.append(f"{name}: in the README, but not built")
        elif abs(kib - built[name]) > TOLERANCE * built[name]:
            problems.append(f"{name}: the README says {kib} KiB, the build gives {built[name]}")
    if args.check:
        for line in problems:
            print(f"web-sizes: {line}", file=sys.stderr)
        if problems:
            sys.exit(f"web-sizes: update with tools/web-sizes.py --site {args.site} --update {path}")
        print("web-sizes: " + ", ".join(f"{n} {k} KiB" for n, k in sorted(built.items(), key=lambda i: i[1])))
        return
    listed = ENTRY.sub(lambda e: f"`{e.group('name')}`{e.group('gap')}{built.get(e.group('name'), int(e.group('kib')))}",
                       match.group("list"))
    low = f"{min(built.values()) / 1024:.1f}".rstrip("0").rstrip(".")
    high = f"{max(built.values()) / 1024:.1f}".rstrip("0").rstrip(".")
    updated = f"a demo downloads {low} to {high} MiB ({listed}) besides"
    open(path, "w", encoding="utf-8").write(text[:match.start()] + updated + text[match.end():])
    missing = sorted(set(built) - named)
    if missing:
        print("web-sizes: add to the README by hand: " + ", ".join(missing), file=sys.stderr)


if __name__ == "__main__":
    main()
