#!/usr/bin/env python3
"""Seed corpora for the fuzz targets from a folder of PNG files, and from
a folder of BMP, PCX and TGA files when one is given.

fuzz_png, fuzz_bmp, fuzz_pcx and fuzz_tga take a leading byte that picks
the depth and flags and one that picks how memory runs out (0: it does
not), then a file; fuzz_inflate takes raw deflate data, here the IDAT data
of each PNG file without its zlib header and checksum.

    fuzz/make-corpus.py tests/data/pngsuite build/corpus [tests/data/pictures]
"""
import os
import struct
import sys


def idat_data(png):
    data, pos = b"", 8
    while pos + 8 <= len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            data += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    return data[2:-4] if len(data) > 6 else b""


def pictures(source, target):
    """Each picture at depth 8, 32 with alpha to 32 bits, 16 dithered, its
    own depth, and through LoadPicture (bit 6); memory running out at the
    second allocation."""
    for entry in sorted(os.listdir(source)):
        stem, _, kind = entry.rpartition(".")
        if kind not in ("bmp", "pcx", "tga"):
            continue
        with open(os.path.join(source, entry), "rb") as f:
            picture = f.read()
        name = "fuzz_" + kind
        os.makedirs(os.path.join(target, name), exist_ok=True)
        for choice, memory in ((0x00, 0), (0x14, 0), (0x22, 0), (0x0B, 0), (0x44, 0), (0x04, 0x81)):
            with open(os.path.join(target, name, f"{stem}-{choice:02x}-{memory:02x}"), "wb") as f:
                f.write(bytes([choice, memory]) + picture)


def main(source, target):
    for name in ("fuzz_png", "fuzz_inflate"):
        os.makedirs(os.path.join(target, name), exist_ok=True)
    for entry in sorted(os.listdir(source)):
        if not entry.endswith(".png"):
            continue
        with open(os.path.join(source, entry), "rb") as f:
            png = f.read()
        stem = entry[:-4]
        # Depth 8, 32, 16 dithered and 24 with flag 1 (choice bits: depth
        # index 0-2, flags 3-4, dither 5), and loads into an image that
        # exists already: 32 bits, and 1 bit with a palette (bits 6-7).
        # Memory runs out at the third allocation, and with 16 KiB left.
        for choice, memory in ((0x00, 0), (0x04, 0), (0x22, 0), (0x0B, 0), (0x47, 0), (0xC0, 0),
                               (0x04, 0x82), (0x04, 0x50)):
            with open(os.path.join(target, "fuzz_png", f"{stem}-{choice:02x}-{memory:02x}"), "wb") as f:
                f.write(bytes([choice, memory]) + png)
        deflate = idat_data(png)
        if deflate:
            with open(os.path.join(target, "fuzz_inflate", stem), "wb") as f:
                f.write(deflate)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
    if len(sys.argv) == 4:
        pictures(sys.argv[3], sys.argv[2])
