#!/usr/bin/env python3
"""Generates a seeded benchmark corpus: one procedure file and a directory of NAME.PRG files.

Usage: corpus.py --procs P --out DIR [--seed N]
                 [--kind crlf|lf|big|mismatch|joined|big-joined]

DIR receives procs.prg (the multiple procedure file), src/ (one file per procedure, some
missing) and expected.txt (how many procedures should end in each verdict), so that a run
at scale can be checked for the right result as well as timed.

Kinds: crlf, every line ending in CR LF, 20 to 60 lines a procedure; lf, the same corpus with
LF line ends (Linux files); big, procedures of about 1 MB each (CR LF, no inserted lines);
mismatch, every significant line of every external file changed, so that every pair is listed
(CR LF). In these the procedure file and the external files are laid out each on its own
(blanks and comments differ line by line). joined and big-joined are the crlf and big corpora
as joining the external files makes the procedure file: each body is its file's bytes, and a
tenth of the files had one to three lines edited since.
Procedure names are unique, 3 to 8 characters. About a third of the external files are stored
with lower-case names and a few in mixed case. Each file is written in one write, as a copy
would write it: how a file came into the page cache changes how fast cat reads it.
"""

import argparse
import os
import random
import string

NAME_HEAD = string.ascii_uppercase
NAME_TAIL = string.ascii_uppercase + string.digits + "_"

FIELDS = ["CUSTNO", "NAME", "ADDR1", "CITY", "ZIP", "AMOUNT", "QTY", "PRICE", "TOTAL",
          "INVDATE", "DUEDATE", "BALANCE", "TAXRATE", "ITEMNO", "DESCR", "STATUS"]
VARS = ["nCount", "nTotal", "cKey", "lFound", "nRow", "nCol", "cLine", "mChoice", "nPage",
        "dToday", "cAlias", "nRec", "lDone", "nSum", "cMsg", "nOld"]
FILES = ["CUSTOMER", "INVOICE", "ITEMS", "LEDGER", "VENDOR", "ORDERS", "STOCK", "NOTES"]
COMMENTS = ["* Initialise the work area", "* Main loop", "* Clean up before return",
            "*", "**********************************************", "* Written for release 2",
            "* Check the totals", "* Screen layout", "* Keep the old value", "* TODO: tidy",
            "** Do not change the order of these lines", "* Reviewed"]


def statement(rng):
    """One line of procedure code; never a PROCEDURE line, never blank, never a comment."""
    kind = rng.randrange(12)
    v, w = rng.choice(VARS), rng.choice(VARS)
    f = rng.choice(FIELDS)
    n = rng.randrange(1000)
    if kind == 0:
        return f"STORE {n} TO {v}"
    if kind == 1:
        return f"{v} = {w} + {n}"
    if kind == 2:
        return f"@ {rng.randrange(25)},{rng.randrange(80)} SAY \"{f}:\" GET {f}"
    if kind == 3:
        return f"REPLACE {f} WITH {v}"
    if kind == 4:
        return f"IF {v} > {n}"
    if kind == 5:
        return "ENDIF"
    if kind == 6:
        return f"SELECT {rng.randrange(1, 10)}"
    if kind == 7:
        return f"USE {rng.choice(FILES)} INDEX {rng.choice(FILES)}"
    if kind == 8:
        return f"DO WHILE .NOT. EOF() .AND. {v} < {n}"
    if kind == 9:
        return "ENDDO"
    if kind == 10:
        return f"SEEK {w}  && look up {f.lower()}"
    return f"{v} = SUBSTR({f}, {rng.randrange(1, 20)}, {rng.randrange(1, 30)})"


def unique_names(rng, count):
    seen, names = set(), []
    while len(names) < count:
        name = rng.choice(NAME_HEAD) + "".join(
            rng.choice(NAME_TAIL) for _ in range(rng.randrange(2, 8)))
        if name not in seen:
            seen.add(name)
            names.append(name)
    return names


def body(rng, big=False):
    """The significant lines of one procedure, 20 to 60 lines in all once layout is added
    (about 1 MB of lines when big)."""
    target = rng.randrange(40000, 44000) if big else rng.randrange(20, 61)
    code = []
    while len(code) < target * 3 // 4:
        code.append(statement(rng))
    code.append("RETURN")
    return code, target


def layout(rng, code, total, comment_rate, blank_rate):
    """Code lines with indentation, blank lines and comment lines mixed in."""
    lines, depth = [], 0
    for text in code:
        if text.startswith(("ENDIF", "ENDDO")):
            depth = max(0, depth - 1)
        if rng.random() < comment_rate:
            lines.append("   " * depth + rng.choice(COMMENTS))
        if rng.random() < blank_rate:
            lines.append(" " * rng.randrange(3))
        trailing = " " * rng.choice((0, 0, 0, 1, 2))
        lines.append("   " * depth + text + trailing)
        if text.startswith(("IF ", "DO WHILE")):
            depth = min(4, depth + 1)
    while len(lines) < total:
        lines.insert(rng.randrange(len(lines) + 1), rng.choice(("", "*", "* padding")))
    return lines


def changed(rng, code, how_many):
    code = list(code)
    for index in rng.sample(range(len(code) - 1), how_many):
        code[index] = code[index] + " + 1" if rng.random() < 0.5 else code[index].lower()
    return code


def disk_name(rng, name):
    roll = rng.random()
    if roll < 0.33:
        return name.lower() + ".prg"
    if roll < 0.36:
        mixed = "".join(c.lower() if rng.random() < 0.5 else c for c in name)
        return mixed[0].upper() + mixed[1:] + rng.choice((".prg", ".Prg", ".PRG"))
    return name + ".PRG"


# What the list should show, counted over all procedures: the verdict of each procedure
# without mismatches, and for those with mismatches the count line, the pairs and the tail.
VERDICTS = ("procedures", "matches file", "is shorter than file", "is longer than file",
            "file not found", "Lines mismatching", "mismatched pairs",
            "(Proc is shorter than file)", "(Proc is longer than file)")


def tally(expected, code, ext):
    """Adds the outcome of comparing the significant lines code (procedure) and ext (file)."""
    expected["procedures"] += 1
    if ext is None:
        expected["file not found"] += 1
        return
    pairs = sum(1 for a, b in zip(code, ext) if a != b)
    shape = ("is shorter than file" if len(code) < len(ext) else
             "is longer than file" if len(code) > len(ext) else "matches file")
    if pairs == 0:
        expected[shape] += 1
        return
    expected["Lines mismatching"] += 1
    expected["mismatched pairs"] += pairs
    if shape != "matches file":
        expected[f"(Proc {shape})"] += 1


def significant(lines):
    """The lines that take part in a comparison, trimmed."""
    return [t for t in (line.strip(" ") for line in lines) if t and not t.startswith("*")]


LINE_END = "\r\n"


def crlf(lines):
    return "".join(line + LINE_END for line in lines).encode("ascii")


def write_file(path, data):
    with open(path, "wb") as out:
        out.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--procs", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--kind", choices=("crlf", "lf", "big", "mismatch", "joined", "big-joined"), default="crlf")
    args = parser.parse_args()
    global LINE_END
    if args.kind == "lf":
        LINE_END = "\n"

    rng = random.Random(args.seed * 1000003 + args.procs)
    src = os.path.join(args.out, "src")
    os.makedirs(src, exist_ok=True)
    expected = dict.fromkeys(VERDICTS, 0)

    head = ["* Multiple procedure file", "* Generated for timing runs", ""]
    procs = [crlf(head)]
    joined = args.kind in ("joined", "big-joined")
    big = args.kind in ("big", "big-joined")
    for name in unique_names(rng, args.procs):
        code, total = body(rng, big)
        if joined:
            lines = [f"* {name}.PRG"] + layout(rng, code, total, 0.12, 0.10)
            data = crlf(lines)
            procs.append(crlf(["PROCEDURE " + name]) + data)
            if rng.random() < 0.10:
                # Edited since the join: one to three code lines of the file changed.
                at = [i for i, line in enumerate(lines) if line.strip(" ")[:1] not in ("", "*")]
                for i in rng.sample(at, rng.randrange(1, 4)):
                    lines[i] = lines[i] + " + 1"
                data = crlf(lines)
            tally(expected, code, significant(lines))
            write_file(os.path.join(src, disk_name(rng, name)), data)
            continue
        ext = code
        roll = rng.random()
        if args.kind == "mismatch":
            ext = [line + " + 1" for line in code]
        elif roll < 0.70:
            pass  # the same code, other blanks and comments
        elif roll < 0.82:
            ext = changed(rng, code, rng.randrange(1, 4))
        elif roll < 0.88:
            ext = code + [statement(rng) for _ in range(rng.randrange(1, 4))]
        elif roll < 0.94:
            ext = code[:-rng.randrange(1, 4)]
            if rng.random() < 0.3:
                ext = changed(rng, ext, 1)
        elif roll < 0.97 and not big:
            # One line inserted near the top: the pairs after it no longer line up (not in
            # the big corpus, whose list would then be about its own writing).
            at = rng.randrange(min(3, len(code)))
            ext = code[:at] + [f"? \"inserted {name}\""] + code[at:]
        else:
            ext = None

        procs.append(crlf(["PROCEDURE " + name] + layout(rng, code, total, 0.08, 0.08)))
        tally(expected, code, ext)
        if ext is None:
            continue
        lines = [f"* {name}.PRG"] + layout(rng, ext, total, 0.12, 0.10)
        data = crlf(lines)
        if rng.random() < 0.05:
            data += b"\x1a"
        write_file(os.path.join(src, disk_name(rng, name)), data)
    write_file(os.path.join(args.out, "procs.prg"), b"".join(procs))

    with open(os.path.join(args.out, "expected.txt"), "w") as out:
        for key, value in expected.items():
            out.write(f"{key}\t{value}\n")


if __name__ == "__main__":
    main()
