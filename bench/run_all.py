#!/usr/bin/env python3
"""Runs every benchmark program pinned to one core and writes the ratio table
into bench/README.md (between the "ratio table" markers), with the date and
the processor.

    cmake --preset bench && cmake --build --preset bench
    bench/run_all.py [--build build/bench] [--core 2] [--runs 2] [--quick]

Each program runs with repetitions in random interleaving, so that a change
of the machine's load meets Orbex and its peer alike; the medians stand for
the benchmarks.  With --runs 2 (the default) the whole suite runs twice and
the table shows both runs' ratios and the spread between them: the noise
that a difference between two figures has to exceed to mean anything.
"""
import argparse
import datetime
import os
import re
import statistics
import subprocess
import sys

PROGRAMS = ["bench_spans", "bench_convert", "bench_transfer", "bench_primitives",
            "bench_stretch", "bench_effects", "bench_png", "bench_picture", "bench_inflate", "bench_deflate", "bench_png_writer", "bench_text",
            "bench_tunnel", "bench_relief", "bench_shapes"]
BEGIN = "<!-- ratio table: written by bench/run_all.py -->"
END = "<!-- end of ratio table -->"
# bench_transfer's table: peer columns after the operation and its time.
TRANSFER_PEERS = ["memcpy", "memcpy rows", "sdl2", "pixman", "linear"]
# bench_relief reports frames, not items: its pairs, Orbex first.
RELIEF_PAIRS = [("BM_ReliefCompute", "BM_ReliefComputePlainC"),
                ("BM_ReliefComputeScalar", "BM_ReliefComputePlainC")]


def processor():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def run(program, args):
    flags = ["--benchmark_repetitions=%d" % (3 if args.quick else 5),
             "--benchmark_enable_random_interleaving=true",
             "--benchmark_report_aggregates_only=true",
             "--benchmark_min_time=%s" % ("0.02" if args.quick else "0.05")]
    command = ["taskset", "-c", str(args.core), os.path.join(args.build, "bench", program)] + flags
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return done.stdout


def parse(program, text):
    """(program, orbex, peer) -> (ratio, goal, note) from one program's output."""
    rows = {}
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Orbex ") and " peer " in line:  # the common ratio table
            # Columns: Orbex's name in 44, the peer's in 30 (names hold
            # spaces), then the rates, the ratio, the goal and any remarks.
            for row in lines[i + 1:]:
                m = re.match(r"(.{44}) (.*?)\s+(\d+)\s+(\d+)\s+([\d.]+)\s+([\d.]+)(.*)$", row)
                if not m:
                    break
                rest = m.group(7).replace("below", "").strip()
                key = (program, m.group(1).strip(), m.group(2).strip())
                rows[key] = (float(m.group(5)), float(m.group(6)), rest)
        if line.startswith("operation "):  # bench_transfer
            for row in lines[i + 1:]:
                if len(row) < 37 or row.startswith("processor"):
                    break
                name, f = row[:36].strip(), row[36:].split()
                for peer, value in zip(TRANSFER_PEERS, f[1:]):
                    if value != "-":
                        rows[(program, name, peer)] = (float(value), 0.0, "")
    if program == "bench_relief":
        times = {}
        for line in lines:
            m = re.match(r"(\S+)_median\s+([\d.]+) (ns|us|ms|s)\b", line)
            if m:
                scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[m.group(3)]
                times[m.group(1)] = float(m.group(2)) * scale
        for orbex, peer in RELIEF_PAIRS:
            if orbex in times and peer in times:
                rows[(program, orbex, peer)] = (times[peer] / times[orbex], 0.0, "")
    return rows


def table(runs):
    keys = list(runs[0].keys())
    for r in runs[1:]:
        keys += [k for k in r if k not in keys]
    spreads = []
    out = ["| program | Orbex | peer | " + " | ".join("run %d" % (i + 1) for i in range(len(runs))) +
           " | goal | |", "|---|---|---|" + "---:|" * len(runs) + "---:|---|"]
    for key in keys:
        values = [r.get(key) for r in runs]
        ratios = ["%.2f" % v[0] if v else "-" for v in values]
        present = [v[0] for v in values if v]
        if len(present) >= 2:
            spreads.append((max(present) - min(present)) / statistics.mean(present))
        goal = next((v[1] for v in values if v), 0.0)
        note = next((v[2] for v in values if v and v[2]), "")
        low = goal > 0 and any(v and v[0] < goal for v in values)
        mark = ("below the goal " if low else "") + note
        out.append("| %s | %s | %s | %s | %s | %s |" % (
            key[0], key[1], key[2], " | ".join(ratios), "%.2f" % goal if goal else "", mark.strip()))
    return out, spreads


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--core", type=int, default=2)
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--quick", action="store_true", help="fewer, shorter repetitions")
    parser.add_argument("--only", nargs="*", default=PROGRAMS, help="these programs only")
    parser.add_argument("--readme", default=os.path.join(os.path.dirname(__file__), "README.md"))
    args = parser.parse_args()

    runs = []
    for n in range(args.runs):
        rows = {}
        for program in args.only:
            if not os.path.exists(os.path.join(args.build, "bench", program)):
                print("skipping %s: not built" % program, file=sys.stderr)
                continue
            print("run %d: %s" % (n + 1, program), file=sys.stderr)
            rows.update(parse(program, run(program, args)))
        runs.append(rows)

    lines, spreads = table(runs)
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    head = ["Measured %s on %s, pinned to core %d, medians of %d repetitions in random "
            "interleaving; ratio = Orbex's speed / the peer's (above 1: Orbex is faster)."
            % (when, processor(), args.core, 3 if args.quick else 5)]
    if spreads:
        head.append("Noise between the runs (spread of a ratio over its mean): median %.0f %%, "
                    "90th percentile %.0f %%, largest %.0f %%." % (
                        100 * statistics.median(spreads),
                        100 * sorted(spreads)[int(0.9 * (len(spreads) - 1))], 100 * max(spreads)))
    block = "\n".join([BEGIN, ""] + head + [""] + lines + ["", END])
    with open(args.readme) as f:
        readme = f.read()
    if BEGIN in readme and END in readme:
        readme = readme[:readme.index(BEGIN)] + block + readme[readme.index(END) + len(END):]
    else:
        readme = readme.rstrip("\n") + "\n\n## Ratio table\n\n" + block + "\n"
    with open(args.readme, "w") as f:
        f.write(readme)
    print("\n".join(head + [""] + lines))


if __name__ == "__main__":
    main()
