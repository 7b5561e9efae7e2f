#!/usr/bin/env python3
"""Runs two builds of Ravelog on the same generated cases and compares every
byte a user sees: the exit code (or the signal), standard output, standard
error, the output file and the names left in the folder.

For a change that reorganises the code without changing what users see:

    python3 tools/compare_runs.py BEFORE_BUILD AFTER_BUILD [--cases N] [--seed S]

Each build folder holds `ravelog`, `ravelog_fault` and `tools/mklog` (a
build of the tree with the tests, such as build/ci). The cases are random
but the same for the same seed: logs of every length around the block's
size, bad versions, torn ends, junk in front, zeroed spans, records whose
texts hold the bytes the forms escape, quote or decode; every form;
plain, --resync and --check; a named output (new, or holding text) and `-`;
and, through the substitute host, full disks, bad spots, failed writes,
stops during the scan and one or three workers. Prints one line per
difference and a count; exits 1 when any case differs.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

BLOCK = 3168


# Bytes the forms escape, quote or decode, their neighbours, and plain ones.
TEXT_BYTES = b"aZ 9" + bytes([0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x2C,
                              0x5B, 0x5C, 0x5D, 0x7F, 0x80, 0x9B, 0xC8, 0xFF])


def text_of(rng, width):
    """A text of up to width bytes drawn mostly from TEXT_BYTES, as mklog writes it."""
    length = rng.choice([0, 1, 15, 16, 17, width, rng.randrange(width + 1)])
    data = bytes(rng.choice(TEXT_BYTES) if rng.random() < 0.6 else rng.randrange(256)
                 for _ in range(min(length, width)))
    stored = "=" if rng.random() < 0.2 else ""
    return stored + '"' + "".join("\\x%02X" % b for b in data) + '"'


def odd_records(rng):
    """Valid records whose texts hold the bytes the forms treat apart."""
    lines = []
    for _ in range(rng.randrange(1, 40)):
        lines.append("%d %d-%d-%d %d:%d:%d %s %s %s" % (
            rng.randint(100, 120), rng.choice([0, 999, 1000, 1996, 2000, 9999, 10000, 65535]),
            rng.choice([0, 1, 2, 12, 13]), rng.choice([0, 1, 28, 29, 30, 31, 32]),
            rng.choice([-10, -1, 0, 23, 24, 99, 100]), rng.choice([0, 59, 60, -1]),
            rng.choice([0, 59, 60, 32767]),
            text_of(rng, 13), text_of(rng, 48), text_of(rng, 256)))
    return lines


def describe(rng):
    """A log description for mklog and the log's record count."""
    lines = []
    records = 0
    if rng.random() < 0.15:
        lines.append("junk " + " ".join("%02X" % rng.randrange(256) for _ in range(rng.randrange(1, 40))))
    count = rng.choice([0, 1, 5, BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK + 3, rng.randrange(1, 12000)])
    parts = rng.choice([1, 1, 2, 3])
    for p in range(parts):
        n = count // parts
        if n:
            lines.append("generate %d %d" % (n, rng.randrange(1000)))
            records += n
        if p < parts - 1 and rng.random() < 0.5:
            kind = rng.choice(["bad", "zeros", "random", "tear", "texts"])
            if kind == "texts":
                odd = odd_records(rng)
                lines.extend(odd)
                records += len(odd)
            elif kind == "bad":
                lines.append('%d 1996-03-14 09:05:07 "N" "m" "l"' % rng.choice([7, 99, 121, -3, 0]))
            elif kind == "zeros":
                lines.append("zeros %d" % rng.choice([331, 662, rng.randrange(1, 2000)]))
            elif kind == "random":
                lines.append("random %d %d" % (rng.randrange(1, 3000), rng.randrange(100)))
            else:
                lines.append("tear %d" % rng.randrange(1, 331))
                lines.append('110 1996-03-14 09:05:07 "T" "torn" "record"')
    if rng.random() < 0.25:
        odd = odd_records(rng)
        lines.extend(odd)
        records += len(odd)
    if rng.random() < 0.15:
        lines.append("tear %d" % rng.randrange(1, 331))
        lines.append('110 1996-03-14 09:05:07 "E" "end" "torn"')
    return "\n".join(lines) + "\n", records


def plan(rng, records):
    """The substitute host's faults for a case, or None for the real host."""
    if rng.random() < 0.45:
        return None
    size = max(records, 1) * 331
    faults = ["processors=%d" % rng.choice([1, 3])]
    kind = rng.choice(["none", "disk", "bad", "write", "stop"])
    if kind == "disk":
        faults.append("disk_bytes=%d" % rng.randrange(0, max(records, 1) * 200 + 1))
    elif kind == "bad":
        faults.append("read_bad_at=%d" % rng.randrange(0, size))
        faults.append("read_bad_bytes=%d" % rng.choice([1, 331, 5000, 70000]))
    elif kind == "write":
        faults.append("write_fail_nth=%d" % rng.randrange(1, 6))
    elif kind == "stop":
        # Which worker meets a stop first is the machine's choice, and so is
        # the count of lines then written; on one worker it is fixed.
        faults[0] = "processors=1"
        faults.append("interrupt_signal=15")
        faults.append("interrupt_at_read=%d" % rng.randrange(0, 8))
    return ",".join(faults)


def case(rng):
    description, records = describe(rng)
    words = []
    mode = rng.choice(["plain", "plain", "resync", "check"])
    if mode == "resync":
        words.append("--resync")
    if mode == "check":
        words.append("--check")
    form = rng.choice(["text", "jsonl", "csv"])
    if form != "text" or rng.random() < 0.2:
        words.append("--format=" + form)
    words.append("in.log")
    output = None
    if mode != "check":
        output = rng.choice(["OUT.TXT", "OUT.TXT", "-"])
        words.append(output)
    before = rng.choice([None, "", "kept line\r\n"]) if output == "OUT.TXT" else None
    return {
        "description": description,
        "words": words,
        "faults": plan(rng, records),
        "existing": before,
    }


def run(build, c, folder):
    mklog = os.path.join(build, "tools", "mklog")
    with open(os.path.join(folder, "d.txt"), "w") as f:
        f.write(c["description"])
    subprocess.run([mklog, os.path.join(folder, "d.txt"), os.path.join(folder, "IN.LOG")], check=True)
    os.remove(os.path.join(folder, "d.txt"))
    if c["existing"] is not None:
        with open(os.path.join(folder, "OUT.TXT"), "wb") as f:
            f.write(c["existing"].encode())
    env = dict(os.environ)
    env.pop("RAVELOG_FAULTS", None)
    program = os.path.join(build, "ravelog")
    if c["faults"] is not None:
        program = os.path.join(build, "ravelog_fault")
        env["RAVELOG_FAULTS"] = c["faults"]
    p = subprocess.run([program] + c["words"], cwd=folder, env=env, capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=120)
    files = {}
    for name in sorted(os.listdir(folder)):
        if name != "IN.LOG":
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
    return (p.returncode, p.stdout, p.stderr, files)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--cases", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    a = parser.parse_args()
    a.before, a.after = os.path.abspath(a.before), os.path.abspath(a.after)
    rng = random.Random(a.seed)
    differ = 0
    ends = {}
    for n in range(a.cases):
        c = case(rng)
        results = []
        for build in (a.before, a.after):
            folder = tempfile.mkdtemp(prefix="ravelog-compare-")
            try:
                results.append(run(build, c, folder))
            finally:
                shutil.rmtree(folder)
        code = results[1][0]
        end = "signal %d" % -code if code < 0 else "exit %d" % code
        ends[end] = ends.get(end, 0) + 1
        if results[0] != results[1]:
            differ += 1
            what = [k for k, i in (("exit", 0), ("stdout", 1), ("stderr", 2), ("files", 3))
                    if results[0][i] != results[1][i]]
            print("case %d differs in %s: %s faults=%s" % (n, ",".join(what), " ".join(c["words"]),
                                                          c["faults"]))
    print("ends: " + ", ".join("%s: %d" % (k, ends[k]) for k in sorted(ends)))
    print("%d cases, %d differ" % (a.cases, differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
