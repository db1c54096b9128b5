#!/usr/bin/env python3
"""Seeds of fuzz_font of every glyph kind: the small fonts that
`fontgen --small` writes, each behind the target's leading byte 0 (memory
does not run out).  Small enough that the target draws them, so that the
fuzzer starts inside the drawing of every kind.

    fuzz/make-font-seeds.py build/default/fontgen fuzz/corpus/fuzz_font
"""
import os
import subprocess
import sys
import tempfile


def main(fontgen, target):
    os.makedirs(target, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([fontgen, "--small", scratch], check=True)
        for name in sorted(os.listdir(scratch)):
            with open(os.path.join(scratch, name), "rb") as f:
                font = f.read()
            with open(os.path.join(target, name), "wb") as f:
                f.write(b"\0" + font)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
