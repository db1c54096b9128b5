#!/usr/bin/env python3
"""Valid deflate streams of many shapes, for the inflate fuzzer's corpus.

Each stream has one to four blocks (stored, fixed or dynamic).  Dynamic
blocks draw random complete codes of up to 9, 12 or 15 bits (now and then a
single distance code, or none) and send their code lengths with a random mix
of plain lengths and the repeat codes 16, 17 and 18.  Literals and matches
are drawn at random.  zlib checks every stream against what was written; the
fuzzer then compares the decoder with zlib on each.

    fuzz/make-deflate-corpus.py build/corpus/fuzz_inflate 2000 [SEED]
"""
import os
import random
import sys
import zlib

LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83,
               99, 115, 131, 163, 195, 227, 258]
LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5,
                5, 5, 0]
DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]
DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11,
                  11, 12, 12, 13, 13]
LENGTH_CODE_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
REPEAT_BITS = {16: 2, 17: 3, 18: 7}


class BitWriter:
    def __init__(self):
        self.out, self.byte, self.used = bytearray(), 0, 0

    def bit(self, b):
        self.byte |= b << self.used
        self.used += 1
        if self.used == 8:
            self.out.append(self.byte)
            self.byte, self.used = 0, 0

    def bits(self, value, n):  # least significant bit first
        for i in range(n):
            self.bit((value >> i) & 1)

    def code(self, value, n):  # Huffman codes: most significant bit first
        for i in reversed(range(n)):
            self.bit((value >> i) & 1)

    def align(self):
        while self.used:
            self.bit(0)

    def done(self):
        self.align()
        return bytes(self.out)


def canonical_codes(lengths):
    count = [0] * 17
    for n in lengths:
        count[n] += 1
    count[0] = 0
    next_code, code = [0] * 17, 0
    for n in range(1, 17):
        code = (code + count[n - 1]) << 1
        next_code[n] = code
    codes = [0] * len(lengths)
    for symbol, n in enumerate(lengths):
        if n:
            codes[symbol] = next_code[n]
            next_code[n] += 1
    return codes


def tree_code(size, used, longest, rng):
    """Complete code lengths for `used` random symbols of `size`: the leaves
    of a random full binary tree no deeper than `longest` (one symbol: 1)."""
    if used == 1:
        lengths = [0] * size
        lengths[rng.randrange(size)] = 1
        return lengths
    depths = [0]
    while len(depths) < used:
        splittable = [i for i, d in enumerate(depths) if d < longest]
        d = depths.pop(rng.choice(splittable))
        depths += [d + 1, d + 1]
    rng.shuffle(depths)
    lengths = [0] * size
    for symbol, d in zip(sorted(rng.sample(range(size), used)), depths):
        lengths[symbol] = d
    return lengths


def length_symbols(lengths, rng):
    """The code-length stream: (symbol, extra) pairs, repeats mixed in."""
    out, i, previous = [], 0, None
    while i < len(lengths):
        v, run = lengths[i], 1
        while i + run < len(lengths) and lengths[i + run] == v:
            run += 1
        r = rng.random()
        if v == 0 and run >= 11 and r < 0.5:
            k = rng.randint(11, min(138, run))
            out.append((18, k - 11))
            previous = 0
        elif v == 0 and run >= 3 and r < 0.8:
            k = rng.randint(3, min(10, run))
            out.append((17, k - 3))
            previous = 0
        elif previous == v and run >= 3 and r < 0.9:
            k = rng.randint(3, min(6, run))
            out.append((16, k - 3))
        else:
            k = 1
            out.append((v, 0))
            previous = v
        i += k
    return out


def dynamic_header(w, rng):
    nl, nd = rng.randint(257, 286), rng.randint(1, 30)
    longest = rng.choice([9, 12, 15])
    literal = [0] * nl
    while literal[256] == 0:  # end of block needs a code
        literal = tree_code(nl, rng.randint(2, min(nl, 1 << longest)), longest, rng)
    if rng.random() < 0.1:
        distance = [0] * nd
    else:
        deepest = rng.choice([5, 8, 15])
        distance = tree_code(nd, rng.randint(1, min(nd, 1 << deepest)), deepest, rng)
    symbols = length_symbols(literal + distance, rng)
    used = sorted({s for s, _ in symbols})
    if len(used) == 1:
        used.append((used[0] + 1) % 19)
    shape = [n for n in tree_code(19, len(used), 7, rng) if n]
    rng.shuffle(shape)
    lengths_code = [0] * 19
    for s, n in zip(used, shape):
        lengths_code[s] = n
    hclen = 19
    while hclen > 4 and lengths_code[LENGTH_CODE_ORDER[hclen - 1]] == 0:
        hclen -= 1
    w.bits(nl - 257, 5)
    w.bits(nd - 1, 5)
    w.bits(hclen - 4, 4)
    for i in range(hclen):
        w.bits(lengths_code[LENGTH_CODE_ORDER[i]], 3)
    codes = canonical_codes(lengths_code)
    for s, extra in symbols:
        w.code(codes[s], lengths_code[s])
        if s in REPEAT_BITS:
            w.bits(extra, REPEAT_BITS[s])
    return literal, distance


def coded_data(w, literal, distance, out, rng):
    literal_codes, distance_codes = canonical_codes(literal), canonical_codes(distance)
    literals = [s for s in range(256) if literal[s]]
    lengths = [s for s in range(257, min(len(literal), 286)) if literal[s]]
    distances = [d for d in range(min(len(distance), 30)) if distance[d]]
    for _ in range(rng.randint(0, 400)):
        reachable = [d for d in distances if DISTANCE_BASE[d] <= min(len(out), 32768)]
        if lengths and reachable and rng.random() < 0.4:
            s, d = rng.choice(lengths), rng.choice(reachable)
            li = s - 257
            extra = rng.randrange(1 << LENGTH_EXTRA[li])
            room = min(len(out), 32768) - DISTANCE_BASE[d]
            distance_extra = rng.randrange(min(1 << DISTANCE_EXTRA[d], room + 1))
            w.code(literal_codes[s], literal[s])
            w.bits(extra, LENGTH_EXTRA[li])
            w.code(distance_codes[d], distance[d])
            w.bits(distance_extra, DISTANCE_EXTRA[d])
            back = DISTANCE_BASE[d] + distance_extra
            for _ in range(LENGTH_BASE[li] + extra):
                out.append(out[-back])
        elif literals:
            c = rng.choice(literals)
            w.code(literal_codes[c], literal[c])
            out.append(c)
    w.code(literal_codes[256], literal[256])


def stream(rng):
    w, out = BitWriter(), bytearray()
    blocks = rng.randint(1, 4)
    for b in range(blocks):
        kind = rng.choice([0, 1, 2, 2, 2])
        w.bits(int(b == blocks - 1), 1)
        w.bits(kind, 2)
        if kind == 0:
            w.align()
            n = rng.randint(0, 300)
            w.bits(n, 16)
            w.bits(n ^ 0xFFFF, 16)
            for _ in range(n):
                c = rng.randrange(256)
                w.bits(c, 8)
                out.append(c)
            continue
        if kind == 1:
            literal = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
            distance = [5] * 30
        else:
            literal, distance = dynamic_header(w, rng)
        coded_data(w, literal, distance, out, rng)
    return w.done(), bytes(out)


def main(target, count, seed):
    rng = random.Random(seed)
    os.makedirs(target, exist_ok=True)
    for k in range(count):
        data, out = stream(rng)
        if zlib.decompress(data, -15) != out:
            sys.exit("stream %d does not decode to what was written" % k)
        with open(os.path.join(target, "deflate-%05d" % k), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) == 4 else 1)
