#!/usr/bin/env python3
"""Runs two builds of Ravelog on the same generated cases and compares every
byte a user sees: the exit code (or the signal), standard output, standard
error, and every name left in the folder with its kind, its mode bits and
its bytes (the log, the output, a report, anything else); the log must also
hold the bytes it held before the run.

For a change that reorganises the code without changing what users see:

    python3 tools/compare_runs.py BEFORE_BUILD AFTER_BUILD [--cases N] [--seed S] [--jobs J]

Each build folder holds `ravelog`, `ravelog_fault` and `tools/mklog` (a
build of the tree with the tests, such as build/ci). The cases are random
but the same for the same seed, whatever --cases and --jobs say (case K is
drawn from the seed and K alone); `--case K` runs that one and shows both
runs, `--dry-run` shows the cases without running them.

What the cases draw:
- logs of every length around the block's size, bad versions, torn ends,
  junk in front, zeroed spans and noise, records whose texts hold the bytes
  the forms escape, quote or decode and whose fields make no real moment;
- every form and its spellings, plain, --resync and --check,
  --oldest-first, --since/--until (every TIME form, windows inside, around,
  outside and at the edge of the records' moments), -n in every spelling
  (0, 1, a few, around a block, past the log's end, the largest), --report
  (new, over an old file, or -), --replace, -q, --help and --version;
- the input named, as - from a pipe or from a file given with <, or a FIFO
  named as the input; the output new, holding text, holding the form's own
  lines, holding another form's or binary bytes, or -; the existing files'
  mode bits and the umask;
- the options before, between or after the names, or before --;
- the words and names the run refuses (unknown options, bad values, names
  that cannot be found or made, an output that is the input);
- through the substitute host: one or three workers, full disks, bad spots,
  short reads, a log that shrinks, a read that fails where it was served
  before, failed writes, a close that loses written bytes, stops, no locks,
  another run that makes the output's name first;
- a reader of standard output that goes away, before the run or after some
  bytes (then what it read is compared, and the end).

A case whose two runs could differ by the machine's choice alone (its
timing, the process's number) is never drawn: a stop, and a positioned read
that fails by its number, only on one worker (with three, which worker
meets it first is the machine's choice); another run that makes a name
first only where that name is the output's, not a new file named with the
process's number; a reader that goes away after some bytes only where the
lines surely outrun them and the pipe's room (1 MiB), with no report (its
counts depend on when the reader went) and no fault but the workers' count;
no fault that counts reads (a pipe's reads come in sizes of its writer's
timing).

Prints one line per case that differs, then how many cases had each end and
each option, and a count; exits 1 when any case differs.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

BLOCK = 3168
LARGEST_COUNT = 2 ** 63 - 1  # the largest -n
RECORD = 331
PIPE_ROOM = 1 << 20  # the program widens a pipe to this
TIMEOUT = 120

# Cases run in threads, and a process started in one holds a copy of every
# descriptor the others have open until it has closed them on its way to
# its program: a pipe closed for a reader that went away before the run
# could still have one then. So a pipe's ends are made and closed, and
# every process started, under this lock.
SPAWN = threading.Lock()

CSV_HEADER = (b"offset,version,year,month,day,hour,minute,second,time,short_text,medium_text,"
              b"long_text\r\n")
TEXT_LINE = b"19960314 09:05:07 NODE01 Disk check Backup finished without errors\r\n"
CSV_ROW = (b"0,110,1996,3,14,9,5,7,1996-03-14T09:05:07,NODE01,Disk check,"
           b"Backup finished without errors\r\n")
JSON_LINE = (b'{"offset":0,"version":110,"year":1996,"month":3,"day":14,"hour":9,"minute":5,'
             b'"second":7,"time":"1996-03-14T09:05:07","short_text":"NODE01",'
             b'"medium_text":"Disk check","long_text":"Backup finished without errors"}\n')

# What an existing output holds before the run, by kind: the form's own
# lines (also without their last line end), plain text, nothing, another
# form's, binary bytes.
OWN_LINES = {
    "text": [TEXT_LINE, TEXT_LINE + TEXT_LINE[:-2], b"kept line\r\n", b"\r\n"],
    "utf8": [TEXT_LINE[:-2] + b"\n", "Café kept\n".encode(), TEXT_LINE[:-2]],
    "csv": [CSV_HEADER, CSV_HEADER + CSV_ROW, CSV_HEADER + CSV_ROW[:-2]],
    "jsonl": [JSON_LINE, JSON_LINE[:-1] + b"\r\n", JSON_LINE[:-1], b"{}\n\n"],
}
OTHER_TEXT = {"text": [CSV_HEADER, JSON_LINE], "utf8": [TEXT_LINE, CSV_HEADER],
              "csv": [b"kept line\r\n", JSON_LINE],
              "jsonl": [b"kept line\r\n", CSV_HEADER + CSV_ROW]}
BINARY = [b"kept\x00line\r\n", b"\x00"]
MODES = [0o644, 0o644, 0o600, 0o640, 0o664, 0o604, 0o660, 0o755]
UMASKS = [0o022, 0o022, 0o002, 0o077, 0o027]

# Bytes the forms escape, quote or decode, their neighbours, and plain ones.
TEXT_BYTES = b"aZ 9" + bytes([0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x2C,
                              0x5B, 0x5C, 0x5D, 0x7F, 0x80, 0x9B, 0xC8, 0xFF])


def weighted(rng, table):
    """One key of a {key: weight} table."""
    keys = list(table)
    return rng.choices(keys, weights=[table[k] for k in keys])[0]


# ---- the log


def text_of(rng, width):
    """A text of up to width bytes drawn mostly from TEXT_BYTES, as mklog writes it."""
    length = rng.choice([0, 1, 15, 16, 17, width, rng.randrange(width + 1)])
    data = bytes(rng.choice(TEXT_BYTES) if rng.random() < 0.6 else rng.randrange(256)
                 for _ in range(min(length, width)))
    stored = "=" if rng.random() < 0.2 else ""
    return stored + '"' + "".join("\\x%02X" % b for b in data) + '"'


def odd_records(rng):
    """Valid records whose texts hold the bytes the forms treat apart, and
    whose numbers lie at a moment's edges: a day the month lacks, 29
    February in leap years and others, years past the four digits."""
    lines = []
    for _ in range(rng.randrange(1, 40)):
        lines.append("%d %d-%d-%d %d:%d:%d %s %s %s" % (
            rng.randint(100, 120),
            rng.choice([0, 999, 1000, 1900, 1996, 2000, 2024, 2100, 9999, 10000, 65535]),
            rng.choice([0, 1, 2, 4, 9, 12, 13]), rng.choice([0, 1, 28, 29, 30, 31, 32]),
            rng.choice([-10, -1, 0, 23, 24, 99, 100]), rng.choice([0, 59, 60, -1]),
            rng.choice([0, 59, 60, 32767]),
            text_of(rng, 13), text_of(rng, 48), text_of(rng, 256)))
    return lines


def describe(rng, top=0):
    """A log description for mklog and the log's record count; top: that
    many generated records more at the log's end, the newest."""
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
    if top:
        lines.append("generate %d %d" % (top, rng.randrange(1000)))
        records += top
    elif rng.random() < 0.15:
        lines.append("tear %d" % rng.randrange(1, 331))
        lines.append('110 1996-03-14 09:05:07 "E" "end" "torn"')
    return "\n".join(lines) + "\n", records


# ---- the options


def a_moment(rng):
    """A real moment among the generated records' (1980 to 2025)."""
    return (rng.randint(1980, 2025), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
            rng.randint(0, 59), rng.randint(0, 59))


EDGE = (1996, 3, 14, 9, 5, 7)  # the torn and bad records' moment
BEFORE_ALL = [(0, 1, 1, 0, 0, 0), (1979, 6, 30, 12, 0, 0), (1980, 1, 1, 0, 0, 0)]
AFTER_ALL = [(2025, 12, 31, 23, 59, 59), (2026, 1, 1, 0, 0, 0), (9999, 12, 31, 23, 59, 59)]
BAD_TIMES = ["1996-02-30", "2023-02-29", "1996-13-01", "1996-3-14", "1996-03-14T24:00",
             "1996-03-14T09:60", "1996-03-14X09:05", "1996-03-14T09:05:07Z", "", "yesterday"]


def time_text(rng, t, tags):
    """A moment as the user types it: a date, with hours and minutes, or
    with seconds too; a blank for the T now and then."""
    form = weighted(rng, {"date": 3, "HH:MM": 3, "HH:MM:SS": 4})
    tags.append("TIME " + form)
    text = "%04d-%02d-%02d" % t[:3]
    if form == "date":
        return text
    sep = "T"
    if rng.random() < 0.2:
        sep = " "
        tags.append("TIME with a blank for the T")
    text += sep + "%02d:%02d" % t[3:5]
    return text + (":%02d" % t[5] if form == "HH:MM:SS" else "")


def window(rng, strict, tags):
    """The groups of words of --since/--until; strict: only windows that
    take every generated record."""
    kind = "around" if strict else weighted(
        rng, {"inside": 4, "around": 2, "outside": 2, "edge": 2, "crossed": 1, "odd years": 1})
    tags.append("window " + kind)
    since = until = None
    if kind == "inside":
        a, b = sorted([a_moment(rng), a_moment(rng)])
        since, until = rng.choice([(a, b), (a, b), (a, None), (None, b)])
    elif kind == "around":
        since, until = rng.choice([(rng.choice(BEFORE_ALL), rng.choice(AFTER_ALL)),
                                   (rng.choice(BEFORE_ALL), None), (None, rng.choice(AFTER_ALL))])
    elif kind == "outside":
        since, until = rng.choice([(None, BEFORE_ALL[1]), ((2026, 1, 1, 0, 0, 0), None),
                                   (AFTER_ALL[1], AFTER_ALL[2])])
    elif kind == "edge":
        since, until = rng.choice([(EDGE, None), (None, EDGE), (EDGE, EDGE),
                                   (EDGE[:5] + (0,), EDGE)])
    elif kind == "crossed":
        b, a = sorted([a_moment(rng), a_moment(rng)])
        since, until = a, b
    else:
        since, until = rng.choice([((9999, 1, 1, 0, 0, 0), None), (None, (0, 12, 31, 23, 59, 59)),
                                   ((2000, 2, 29, 0, 0, 0), (2000, 2, 29, 23, 59, 59))])
    groups = []
    for name, side in (("--since", since), ("--until", until)):
        if side is None:
            continue
        tags.append(name)
        value = time_text(rng, side, tags)
        if not strict and rng.random() < 0.03:
            value = rng.choice(BAD_TIMES)
            tags.append("bad TIME")
        if rng.random() < 0.3:
            tags.append("TIME as the next word")
            groups.append([name, value])
        else:
            groups.append([name + "=" + value])
    return groups


NEWEST_SPELLINGS = {"-n N": 4, "-nN": 2, "--newest=N": 2, "--newest N": 2, "-qn N": 2, "-qnN": 1}


def newest(rng, records, least, tags):
    """The group of words of -n and its value (None for a bad one); least:
    the smallest value drawn, or 0."""
    if least:
        kind = "past the log's end"
        n = rng.choice([records, records + 1, 10 ** 7, LARGEST_COUNT])
    else:
        kind = weighted(rng, {"0": 1, "1": 2, "a few": 3, "around a block": 3,
                              "past the log's end": 2, "any": 2})
        n = {"0": 0, "1": 1, "a few": rng.randint(2, 20),
             "around a block": rng.choice([BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK, 2 * BLOCK + 1]),
             "past the log's end": rng.choice([records, records + 1, records + 1000, 10 ** 7,
                                               LARGEST_COUNT]),
             "any": rng.randint(0, max(records, 1))}[kind]
    value = str(n)
    spelling = weighted(rng, NEWEST_SPELLINGS)
    if not least and rng.random() < 0.04:
        value, n = rng.choice(["x", "-1", "1e3", "10x", "", str(LARGEST_COUNT + 1)]), None
        kind = "bad count"
    tags.append("-n " + kind)
    tags.append("-n spelt " + spelling)
    if spelling.startswith("-q"):
        tags.append("-q")
    return {"-n N": ["-n", value], "-nN": ["-n" + value], "--newest=N": ["--newest=" + value],
            "--newest N": ["--newest", value], "-qn N": ["-qn", value],
            "-qnN": ["-qn" + value]}[spelling], n


def existing_output(rng, form, tags):
    """What a named output holds before the run: its kind, its bytes (None
    when it is new) and its mode."""
    kind = weighted(rng, {"new": 40, "the form's own lines": 30, "text": 8, "empty": 10,
                          "another form's text": 4, "binary": 2})
    tags.append("output " + kind)
    if kind == "new":
        return kind, None, None
    data = {"the form's own lines": lambda: rng.choice(OWN_LINES[form]),
            "text": lambda: rng.choice([b"kept line\r\n", b"kept line"]),
            "empty": lambda: b"", "another form's text": lambda: rng.choice(OTHER_TEXT[form]),
            "binary": lambda: rng.choice(BINARY)}[kind]()
    mode = rng.choice(MODES)
    tags.append("output mode %o" % mode)
    return kind, data, mode


# The words and names a run refuses, each a change to a case drawn whole:
# (tag, weight, change). A change may take words out, put words in, or
# make files and folders.
def refuse_too_few(c, rng):
    c["names"] = c["names"][:rng.choice([0, 1])] if not c["check"] else []


def refuse_option(c, rng):
    c["groups"].append([rng.choice(["--fromat=csv", "--oldestfirst", "--Quiet", "--bogus",
                                    "--resink", "--newest-first", "--reprot=x", "-x", "-qx", "-v",
                                    "-help", "-notes.log", "-Q"])])


def refuse_format(c, rng):
    c["groups"].append([rng.choice(["--format=xml", "--format=", "--format=CSV", "--format=Text",
                                    "--format=json", "--format=utf-8"])])


def refuse_no_value(c, rng):
    c["trailing"] = [rng.choice(["--since", "--until", "-n", "--newest", "--report", "-qn",
                                 "--format"])]
    c["where"] = "before the names"  # not before --, where it would be a name


def refuse_replace(c, rng):
    if not c["check"] and c["names"][1:] != ["-"]:
        c["names"] = c["names"][:1] + ["-"]
    c["groups"].append(["--replace"])


def refuse_input_missing(c, rng):
    c["names"][0] = rng.choice(["nope.log", "no/in.log", ""])


def refuse_input_folder(c, rng):
    c["dirs"].append("SUB")
    c["names"][0] = "sub"


def refuse_input_hidden(c, rng):
    c["files"].append((".hidden.log", "LOG", 0o644))
    c["names"][0] = ".hidden.log"


def refuse_input_ambiguous(c, rng):
    c["files"].extend([("IN.LOG", "LOG", 0o644), ("In.Log", "LOG", 0o644)])
    c["names"][0] = "in.log"


def refuse_output(c, rng):
    if c["check"]:
        c["check"] = False
        c["groups"] = [g for g in c["groups"] if g != ["--check"]]
        c["tags"].remove("--check")
        c["names"] = c["names"][:1] + ["out.txt"]
    choice = rng.choice(["folder", "missing folder", "hidden", "the input", "read-only",
                         "ambiguous", "empty word"])
    c["tags"].append("refused output: " + choice)
    if choice == "folder":
        c["dirs"].append("OUTDIR")
        c["names"][1] = "outdir"
    elif choice == "missing folder":
        c["names"][1] = "no/out.txt"
    elif choice == "hidden":
        c["names"][1] = ".out.txt"
    elif choice == "the input":
        c["names"][1] = c["names"][0] if c["names"][0] != "-" else "in.log"
        if c["names"][0] == "-":
            c["files"].append(("IN.LOG", "LOG", 0o644))
    elif choice == "read-only":
        c["names"][1] = "out.txt"
        c["files"].append(("OUT.TXT", b"kept line\r\n", 0o444))
    elif choice == "ambiguous":
        c["names"][1] = "Out.txt"
        c["files"].append(("OUT.TXT", b"kept line\r\n", 0o644))
        c["files"].append(("out.TXT", b"other line\r\n", 0o644))
    else:
        c["names"][1] = ""


def refuse_report(c, rng):
    names = [n for n in c["names"] if n not in ("", "-")] or ["no/run.json"]
    c["groups"].append(["--report=" + rng.choice(names + ["no/run.json"])])


def ask_help(c, rng):
    c["groups"].append([rng.choice(["--help", "-h", "--version", "-V", "-qh"])])


REFUSALS = [
    ("refused: too few names", 3, refuse_too_few),
    ("refused: unknown option", 3, refuse_option),
    ("refused: format", 2, refuse_format),
    ("refused: option without a value", 2, refuse_no_value),
    ("refused: --replace without a named output", 1, refuse_replace),
    ("refused: input not found", 2, refuse_input_missing),
    ("refused: input a folder", 1, refuse_input_folder),
    ("refused: input hidden", 1, refuse_input_hidden),
    ("refused: input name matches two files", 1, refuse_input_ambiguous),
    ("refused: output", 5, refuse_output),
    ("refused: report names the input or output", 2, refuse_report),
    ("--help or --version", 2, ask_help),
]


def plan(rng, c, records, strict):
    """The substitute host's faults for a case, or None for the real host."""
    tags = c["tags"]
    if rng.random() < 0.45:
        tags.append("workers: the real host's")
        return None
    faults = ["processors=%d" % rng.choice([1, 3])]
    if strict:
        tags.append("workers: " + faults[0])
        return ",".join(faults)
    size = max(records, 1) * RECORD
    named = len(c["names"]) > 1 and c["names"][1] not in ("-", "") and not c["check"]
    # The disk takes a streaming input's copy too: past it now and then.
    room = size if c["input"] in ("a pipe", "a FIFO") and rng.random() < 0.6 else 0
    kind = weighted(rng, {"none": 5, "full disk": 5, "bad spot": 4, "short read": 1,
                          "shrunk log": 1, "a read served before fails": 2, "failed write": 3,
                          "failed write at": 2, "lost at the close": 1, "stop": 5})
    tags.append("fault: " + kind)
    if kind == "full disk":
        faults.append("disk_bytes=%d" % (room + rng.randrange(0, max(records, 1) * 200 + 1)))
    elif kind in ("bad spot", "short read"):
        faults.append("read_bad_at=%d" % rng.randrange(0, size))
        faults.append("read_bad_bytes=%d" % rng.choice([1, 331, 5000, 70000]))
        if kind == "short read":
            faults.append("read_bad_short=1")
    elif kind == "shrunk log":
        faults.append("read_limit=%d" % rng.randrange(0, size))
    elif kind == "a read served before fails":
        # The Nth positioned read, whichever thread makes it: on one worker
        # the machine does not choose which.
        faults[0] = "processors=1"
        faults.append("read_at_fail_nth=%d" % rng.randrange(1, records // BLOCK + 4))
    elif kind == "lost at the close":
        faults.append("close_lost=1")
    elif kind == "failed write":
        faults.append("write_fail_nth=%d" % rng.randrange(1, 6))
    elif kind == "failed write at":
        faults.append("write_fail_at=%d" % rng.randrange(0, max(records, 1) * 200 + 1))
    elif kind == "stop":
        # Which worker meets a stop first is the machine's choice, and so is
        # the count of lines then written; on one worker it is fixed.
        faults[0] = "processors=1"
        faults.append("interrupt_signal=%d" % rng.choice([15, 15, 2, 1]))
        # A positioned read a block (a window of --resync), twice oldest
        # first: the stop comes before the end, or now and then after it.
        faults.append("interrupt_at_read=%d" % rng.randrange(0, records // BLOCK + 3))
    if named and rng.random() < 0.1:
        faults.append("no_locks=1")
        tags.append("fault: no locks (a lock file)")
        if rng.random() < 0.3:
            faults.append("foreign_write_nth=%d" % rng.randrange(1, 4))
            tags.append("fault: another program's write")
    # The first new file the run makes is then the output, not one whose
    # name holds the process's number (the report's, --replace's).
    new = named and not any(name.lower() == c["names"][1].lower() for name, _, _ in c["files"])
    if new and rng.random() < 0.05:
        faults.append("create_race=%d" % rng.choice([1, 2, 3]))
        tags.append("fault: another run makes the name first")
    if rng.random() < 0.05:
        faults.append("no_reserve=1")
        tags.append("fault: no reservations")
    tags.append("workers: " + faults[0])
    return ",".join(faults)


def case(rng):
    """One case: the log, the words, the files before the run, the standard
    handles, the host; and tags naming what it holds, for the counts."""
    tags = []
    gone = None  # the reader of standard output: None, or the bytes it reads before it goes
    r = rng.random()
    if r < 0.03:
        gone = rng.choice([1, 100, 4096, 65536, rng.randrange(1, 500000)])
    elif r < 0.05:
        gone = 0
    strict = bool(gone)  # the lines must surely outrun what the reader takes and the pipe holds
    top = rng.randint(16000, 30000) if strict else 0
    description, records = describe(rng, top)
    c = {"description": description, "tags": tags, "groups": [], "names": [], "trailing": [],
         "files": [], "dirs": [], "gone": gone}

    mode = "plain" if strict else weighted(rng, {"plain": 55, "resync": 25, "check": 20})
    c["check"] = mode == "check"
    if mode == "resync" or (mode == "check" and rng.random() < 0.4) or \
            (strict and rng.random() < 0.25):
        c["groups"].append(["--resync"])
        tags.append("--resync")
    if c["check"]:
        c["groups"].append(["--check"])
        tags.append("--check")
    form = weighted(rng, {"text": 35, "utf8": 15, "jsonl": 25, "csv": 25})
    tags.append("form " + form)
    if form != "text" or rng.random() < 0.3:
        if rng.random() < 0.2:
            c["groups"].append(["--format", form])
            tags.append("--format FORM")
        else:
            c["groups"].append(["--format=" + form])
        if rng.random() < 0.05:
            c["decoy"] = ["--format=" + rng.choice(["text", "jsonl", "csv"])]
            tags.append("--format given twice")
    if rng.random() < 0.3:
        c["groups"].append(["--oldest-first"])
        tags.append("--oldest-first")
    if rng.random() < (0.1 if strict else 0.25):
        c["groups"].extend(window(rng, strict, tags))
    n = None
    if rng.random() < (0.1 if strict else 0.25):
        words, n = newest(rng, records, top, tags)
        c["groups"].append(words)
    c["newest"] = n
    if rng.random() < 0.2:
        c["groups"].append([rng.choice(["-q", "--quiet"])])
        tags.append("-q")

    # The input: named, - from a pipe or from a file, a FIFO.
    source = weighted(rng, {"named": 70, "a pipe": 12, "a file": 10, "a FIFO": 8})
    c["input"] = source
    tags.append("input " + source)
    input_word = {"named": rng.choice(["in.log", "in.log", "IN.LOG", "In.log"]), "a pipe": "-",
                  "a file": "-", "a FIFO": "in.fifo"}[source]
    c["names"].append(input_word)

    # The output: new, holding something, or -.
    if c["check"]:
        if rng.random() < 0.2:
            c["names"].append(rng.choice(["-", "ignored.txt"]))
            tags.append("a word after --check's name")
    elif strict or (gone == 0 and rng.random() < 0.7) or rng.random() < 0.25:
        c["names"].append("-")
        tags.append("output -")
    else:
        c["names"].append(rng.choice(["OUT.TXT", "out.txt", "Out.txt"]))
        kind, data, out_mode = existing_output(rng, form, tags)
        if data is not None:
            c["files"].append(("OUT.TXT", data, out_mode))
        if rng.random() < 0.25:
            c["groups"].append(["--replace"])
            tags.append("--replace")
            tags.append("--replace onto an output " + kind)
    c["report"] = None
    if not strict and rng.random() < 0.25:
        name = c["report"] = weighted(rng, {"RUN.JSON": 3, "run.json": 3, "Report.txt": 3, "-": 2})
        if name == "-":
            tags.append("--report=- (standard output)")
        if rng.random() < 0.25:
            c["groups"].append(["--report", name])
            tags.append("--report FILE")
        else:
            c["groups"].append(["--report=" + name])
        tags.append("--report")
        if rng.random() < 0.3:
            old = rng.choice(["RUN.JSON", "REPORT.TXT"])
            c["files"].append((old, b'{"old": true}\n', rng.choice(MODES)))
            if old.lower() == name.lower():
                tags.append("--report over an old report")
    if not strict and rng.random() < 0.05:
        c["names"].append(rng.choice(["extra.txt", "-"]))
        tags.append("a word after the names")

    c["where"] = weighted(rng, {"before the names": 40, "after the names": 20,
                                "among the names": 25, "before --": 15})
    c["log_file"] = "IN.LOG" if source in ("named", "a file") else None
    if c["where"] == "before --" and c["names"][0] == "in.log" and rng.random() < 0.3:
        c["names"][0] = "--in.log"
        c["files"].append(("--IN.LOG", "LOG", 0o644))
        c["log_file"] = "--IN.LOG"
        tags.append("a name that begins with --")

    if not strict and rng.random() < 0.08:
        tag, _, change = rng.choices(REFUSALS, weights=[w for _, w, _ in REFUSALS])[0]
        tags.append(tag)
        change(c, rng)
        c["refused"] = tag

    c["faults"] = plan(rng, c, records, strict)

    # A reader of standard output that goes away.
    # Standard output carries data (the lines, the report): the console is
    # on standard error.
    lines_out = not c["check"] and c["names"][1:2] == ["-"]
    console = "stderr" if lines_out or c["report"] == "-" else "stdout"
    c["console"] = console
    if gone is None and console == "stdout" and rng.random() < 0.03:
        gone = c["gone"] = rng.choice([0, 1, 50, 200])
    if gone is not None:
        what = "the lines" if lines_out else "the report" if console == "stderr" else "the console"
        when = "before the run" if gone == 0 else "after some bytes"
        tags.append("reader of %s gone %s" % (what, when))

    c["umask"] = rng.choice(UMASKS)
    tags.append("umask %03o" % c["umask"])
    c["tmpdir"] = "shared"
    if source in ("a pipe", "a FIFO") and rng.random() < 0.05:
        c["tmpdir"] = "missing"
        tags.append("temporary folder missing")
    c["words"] = place(rng, c)
    return c


def place(rng, c):
    """The command line: the option groups before, between or after the
    names, or before --."""
    groups = c["groups"][:]
    rng.shuffle(groups)
    if "decoy" in c:
        groups.insert(0, c["decoy"])  # before the form that counts: the last one given
    names = c["names"]
    where = c["where"]
    c["tags"].append("options " + where)
    if where == "before the names":
        words = sum(groups, []) + names
    elif where == "after the names":
        words = names + sum(groups, [])
    elif where == "before --":
        words = sum(groups, []) + ["--"] + names
    else:
        slots = sorted(rng.randint(0, len(names)) for _ in groups)
        words = []
        for i in range(len(names) + 1):
            for g, s in zip(groups, slots):
                if s == i:
                    words.extend(g)
            if i < len(names):
                words.append(names[i])
    return words + c["trailing"]


# ---- a run


def feed(fd, data):
    """Writes data to fd and closes it; a reader that went away ends it."""
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
    except OSError:
        pass
    finally:
        os.close(fd)


def feed_fifo(path, data, process):
    """Writes data into the FIFO at path once the program opens it, then
    closes it; nothing when the program ends without opening it."""
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError:
            if process.poll() is not None:
                return
            time.sleep(0.001)
    os.set_blocking(fd, True)
    feed(fd, data)


def take(fd, limit, into):
    """Reads fd to its end, or limit bytes when limit is not None, into the
    list into; then closes it, so a writer finds its reader gone."""
    got = 0
    try:
        while limit is None or got < limit:
            chunk = os.read(fd, 1 << 16 if limit is None else min(1 << 16, limit - got))
            if not chunk:
                break
            into.append(chunk)
            got += len(chunk)
    finally:
        os.close(fd)


def snapshot(folder):
    """Every name in the folder: its kind, its mode bits and its bytes'
    digest (the bytes themselves for a small file)."""
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        st = os.lstat(path)
        kind = ("file" if stat.S_ISREG(st.st_mode) else "fifo" if stat.S_ISFIFO(st.st_mode)
                else "folder" if stat.S_ISDIR(st.st_mode) else "link" if stat.S_ISLNK(st.st_mode)
                else "other")
        entry = [kind, "%o" % stat.S_IMODE(st.st_mode)]
        if kind == "file":
            with open(path, "rb") as f:
                data = f.read()
            entry += [len(data), hashlib.sha256(data).hexdigest(),
                      data if len(data) < 65536 else None]
        elif kind == "folder":
            entry.append(snapshot(path))
        files[name] = entry
    return files


def run(build, c, log, folder, tmpdir):
    """The case run by the build in folder: (exit code or -signal, standard
    output, standard error, the names left), or an exit of "timeout"."""
    os.mkdir(folder)
    for d in c["dirs"]:
        os.mkdir(os.path.join(folder, d))
    if c["input"] in ("named", "a file"):
        shutil.copyfile(log, os.path.join(folder, "IN.LOG"))
    if c["input"] == "a FIFO":
        os.mkfifo(os.path.join(folder, "IN.FIFO"))
    for name, data, mode in c["files"]:
        if data == "LOG":
            shutil.copyfile(log, os.path.join(folder, name))
        else:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        os.chmod(os.path.join(folder, name), mode)
    log_bytes = b""
    if c["input"] in ("a pipe", "a FIFO"):
        with open(log, "rb") as f:
            log_bytes = f.read()

    env = {k: v for k, v in os.environ.items() if not k.startswith("RAVELOG_")}
    env["TMPDIR"] = tmpdir if c["tmpdir"] == "shared" else os.path.join(tmpdir, "missing")
    program = os.path.join(build, "ravelog")
    if c["faults"] is not None:
        program = os.path.join(build, "ravelog_fault")
        env["RAVELOG_FAULTS"] = c["faults"]

    err_path = folder + ".stderr"
    with SPAWN, open(err_path, "wb") as err:
        if c["input"] == "a pipe":
            stdin_read, stdin_write = os.pipe()
        elif c["input"] == "a file":
            stdin_read, stdin_write = os.open(os.path.join(folder, "IN.LOG"), os.O_RDONLY), None
        else:
            stdin_read, stdin_write = os.pipe()  # nothing comes: its end at once
            os.close(stdin_write)
            stdin_write = None
        out_read, out_write = os.pipe()
        if c["gone"] == 0:
            os.close(out_read)  # gone before the run
            out_read = None
        try:
            p = subprocess.Popen([program] + c["words"], cwd=folder, env=env, stdin=stdin_read,
                                 stdout=out_write, stderr=err, umask=c["umask"])
        finally:
            os.close(stdin_read)
            os.close(out_write)
    threads = []
    out = []
    if stdin_write is not None:
        threads.append(threading.Thread(target=feed, args=(stdin_write, log_bytes)))
    if c["input"] == "a FIFO":
        threads.append(threading.Thread(target=feed_fifo,
                                        args=(os.path.join(folder, "IN.FIFO"), log_bytes, p)))
    if out_read is not None:
        threads.append(threading.Thread(target=take, args=(out_read, c["gone"] or None, out)))
    for t in threads:
        t.start()
    try:
        code = p.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        code = "timeout"
    for t in threads:
        t.join()
    with open(err_path, "rb") as f:
        stderr = f.read()
    os.remove(err_path)
    return (code, b"".join(out), stderr, snapshot(folder))


# ---- what the two runs show


def first_difference(a, b):
    """The first offset at which two byte strings differ."""
    n = min(len(a), len(b))
    i = 0
    while i < n and a[i:i + 4096] == b[i:i + 4096]:
        i += 4096
    while i < n and a[i] == b[i]:
        i += 1
    return min(i, n)


def differences(results):
    """What differs between the two runs, as short texts."""
    (c1, o1, e1, f1), (c2, o2, e2, f2) = results
    what = []
    if c1 != c2:
        what.append("exit %s/%s" % (c1, c2))
    for name, a, b in (("stdout", o1, o2), ("stderr", e1, e2)):
        if a != b:
            what.append("%s at byte %d (%d/%d bytes)" % (name, first_difference(a, b), len(a),
                                                          len(b)))
    for name in sorted(set(f1) | set(f2)):
        a, b = f1.get(name), f2.get(name)
        if a is None or b is None:
            what.append("file %s only %s" % (name, "before" if b is None else "after"))
        elif a[0] != b[0]:
            what.append("file %s a %s/a %s" % (name, a[0], b[0]))
        elif a[1] != b[1]:
            what.append("file %s mode %s/%s" % (name, a[1], b[1]))
        elif a[2:4] != b[2:4] or a[4:] != b[4:]:
            at = (" at byte %d" % first_difference(a[4], b[4])
                  if a[0] == "file" and a[4] is not None and b[4] is not None else "")
            what.append("file %s bytes%s (%s/%s bytes)" % (name, at, a[2], b[2]))
    return what


def console_lines(c, result):
    code, stdout, stderr, _ = result
    console = stderr if c["console"] == "stderr" else stdout
    return [line for line in console.replace(b"\r\n", b"\n").split(b"\n") if line]


def end_of(c, result):
    """How the run ended, as its console, exit and report tell it."""
    code, stdout, _, files = result
    if code == "timeout":
        return "timeout"
    if code < 0:
        return "reader gone (SIGPIPE)" if code == -13 else "stop (signal %d)" % -code
    if c["gone"] is not None and c["console"] == "stdout":
        return "the console gone, exit %d" % code
    if "refused" in c and c["refused"] == "--help or --version":
        return "--help or --version"
    lines = [l for l in console_lines(c, result) if l != b"Could not write report file"]
    last = lines[-1] if lines else b""
    report = None
    told = [entry[4] for name, entry in files.items()
            if name.lower() in ("run.json", "report.txt", "-") and entry[0] == "file" and entry[4]]
    for text in told + ([stdout] if c["report"] == "-" else []):
        try:
            value = json.loads(text)
        except ValueError:
            continue
        if isinstance(value, dict) and "end" in value:
            report = value
    if code == 0:
        if report is not None:
            return {"count_reached": "-n reached"}.get(report["end"], "the log's start")
        if c["newest"] is not None and last.startswith(b"Records (Messages) processed:") and \
                int(last.split(b":")[1]) == c["newest"]:
            return "-n reached"
        if not lines and c["newest"] is not None:
            return "-n reached or the log's start (quiet)"
        return "the log's start"
    if code == 1:
        return "refused: the words"
    if code == 2:
        if last.startswith(b"Could not write to log file"):
            fault = c["faults"] or ""
            return ("full disk (a short write)" if "disk_bytes" in fault else "failed write")
        return "refused: the output or report"
    if code == 3:
        if last.startswith(b"Could not read input file") and b"terminal" not in last:
            return "failed read"
        if last.startswith(b"Could not copy input file"):
            return "the copy of a streaming input failed"
        return "refused: the input"
    if code == 4:
        if any(l.startswith(b"Wrong version") for l in lines):
            position = [l for l in lines if l.startswith(b"Input file position:")]
            if position and int(position[-1].split(b":")[1]) < 0:
                return "a partial first record"
            return "a bad version"
        return "damage skipped (--resync)"
    return "exit %d" % code


# ---- the whole comparison


def case_number(seed, n):
    """Case n of the seed, the same whatever else is drawn."""
    return case(random.Random("%d/%d" % (seed, n)))


def compare(builds, c, root, tmpdir, keep):
    """Both builds on the case: what differs, how the second run ended, and
    the runs when keep says so."""
    work = tempfile.mkdtemp(prefix="case-", dir=root)
    try:
        with open(os.path.join(work, "d.txt"), "w") as f:
            f.write(c["description"])
        log = os.path.join(work, "log")
        with SPAWN:
            mklog = subprocess.Popen([os.path.join(builds[0], "tools", "mklog"),
                                      os.path.join(work, "d.txt"), log])
        if mklog.wait() != 0:
            raise RuntimeError("mklog failed on the case's log")
        with open(log, "rb") as f:
            log_digest = hashlib.sha256(f.read()).hexdigest()
        results = [run(b, c, log, os.path.join(work, name), tmpdir)
                   for b, name in zip(builds, ("before", "after"))]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    what = differences(results)
    for side, (_, _, _, files) in zip(("before", "after"), results):
        entry = files.get(c["log_file"])
        if entry is not None and entry[3] != log_digest:
            what.append("the log changed by the build " + side)
    return what, end_of(c, results[1]), results if keep else None


def show(c, results):
    print("words: %s" % " ".join(repr(w) if not w or " " in w else w for w in c["words"]))
    print("input: %s, faults: %s, umask %03o, reader gone: %s" % (
        c["input"], c["faults"], c["umask"], c["gone"]))
    print("files before: %s" % ", ".join("%s (%o)" % (n, m) for n, _, m in c["files"]))
    print("tags: %s" % ", ".join(c["tags"]))
    for side, (code, stdout, stderr, files) in zip(("before", "after"), results):
        end = end_of(c, (code, stdout, stderr, files))
        print("--- %s: exit %s, stdout %d bytes, end: %s" % (side, code, len(stdout), end))
        print(stderr.decode("cp437") if c["console"] == "stderr" else stdout[:2000].decode("cp437"))
        for name, entry in files.items():
            print("  %s: %s" % (name, " ".join(str(x) for x in entry[:4])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--cases", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    parser.add_argument("--case", type=int, help="run this case alone and show both runs")
    parser.add_argument("--dry-run", action="store_true", help="show the cases, run none")
    a = parser.parse_args()
    builds = [os.path.abspath(a.before), os.path.abspath(a.after)]
    numbers = [a.case] if a.case is not None else range(a.cases)
    cases = [(n, case_number(a.seed, n)) for n in numbers]
    if a.dry_run:
        for n, c in cases:
            print("case %d: %s | faults=%s input=%s gone=%s" % (
                n, " ".join(c["words"]), c["faults"], c["input"], c["gone"]))
        return 0
    root = tempfile.mkdtemp(prefix="ravelog-compare-")
    tmpdir = os.path.join(root, "tmp")
    os.mkdir(tmpdir)
    started = time.monotonic()
    ends, options, differ = {}, {}, 0
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            futures = [pool.submit(compare, builds, c, root, tmpdir, a.case is not None)
                       for _, c in cases]
            for (n, c), future in zip(cases, futures):
                what, end, results = future.result()
                if results is not None:
                    show(c, results)
                ends[end] = ends.get(end, 0) + 1
                for tag in set(c["tags"]):
                    options[tag] = options.get(tag, 0) + 1
                if what:
                    differ += 1
                    print("case %d differs: %s | %s | faults=%s input=%s gone=%s" % (
                        n, "; ".join(what), " ".join(c["words"]), c["faults"], c["input"],
                        c["gone"]), flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("ends:")
    for k in sorted(ends):
        print("  %s: %d" % (k, ends[k]))
    print("options:")
    for k in sorted(options):
        print("  %s: %d" % (k, options[k]))
    print("%d cases, %d differ, %.0f s with %d jobs" % (len(cases), differ,
                                                        time.monotonic() - started, a.jobs))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
