#!/usr/bin/env python3
"""Checks that the C++ runtime can unwind through every function of a linked program.

An exception is caught only when the unwinder finds, for each frame it passes, the frame's entry in the
program's unwind tables: it looks the return address up in the sorted table of .eh_frame_hdr and takes
the one entry that starts at or below it. When two entries of .eh_frame start at the same address (an
empty cold part of one function placed where the next function begins) and the table keeps the empty
one, the function that really starts there has no entry the unwinder can find: every exception thrown
through it ends the process, whatever catches it further up. Some linkers build the table so; this
check finds it in any program, whichever linker made it.

Usage: check_unwind_tables.py PROGRAM...   (exit status 1 when a program has such a function)
"""
import bisect
import re
import struct
import subprocess
import sys


def sections(path):
    out = subprocess.run(["readelf", "-SW", path], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.search(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
        if m:
            found[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16))
    return found


def lookup_table(path, secs):
    """The (start, FDE address) pairs of .eh_frame_hdr, as the unwinder searches them."""
    addr, off, _ = secs[".eh_frame_hdr"]
    with open(path, "rb") as f:
        f.seek(off)
        head = f.read(12)
        version, _, count_enc, table_enc = head[:4]
        # Version 1, a 4-byte count and a table of signed 4-byte offsets from the header: what every
        # linker writes for a program of this size.
        if version != 1 or count_enc != 0x03 or table_enc != 0x3B:
            raise SystemExit(f"{path}: an .eh_frame_hdr this check does not read ({head[:4].hex()})")
        count = struct.unpack("<i", head[8:12])[0]
        raw = f.read(8 * count)
    return [(addr + a, addr + b) for a, b in struct.iter_unpack("<ii", raw)]


def frame_entries(path, secs):
    """Every FDE of .eh_frame: its address and the code range it describes."""
    out = subprocess.run(["readelf", "--debug-dump=frames", path], check=True, capture_output=True,
                         text=True, errors="replace").stdout
    base = secs[".eh_frame"][0]
    pattern = re.compile(r"^([0-9a-f]+) [0-9a-f]+ [0-9a-f]+ FDE cie=\w+ pc=([0-9a-f]+)\.\.([0-9a-f]+)", re.M)
    return [(base + int(m.group(1), 16), int(m.group(2), 16), int(m.group(3), 16)) for m in pattern.finditer(out)]


def unreachable(path):
    secs = sections(path)
    if ".eh_frame_hdr" not in secs:
        return [f"{path}: no .eh_frame_hdr, so no exception can be caught"]
    table = lookup_table(path, secs)
    starts = [s for s, _ in table]
    ranges = {fde: (lo, hi) for fde, lo, hi in frame_entries(path, secs)}
    lost = []
    for fde, (lo, hi) in ranges.items():
        if hi <= lo:
            continue
        i = bisect.bisect_right(starts, lo) - 1
        found = ranges.get(table[i][1]) if i >= 0 else None
        if not found or not (found[0] <= lo < found[1]):
            lost.append(lo)
    if not lost:
        return []
    names = symbol_names(path, set(lost))
    return [f"{path}: no unwind entry found for {hex(a)} {names.get(a, '?')}" for a in sorted(lost)]


def symbol_names(path, addresses):
    out = subprocess.run(["nm", "-C", path], capture_output=True, text=True, errors="replace").stdout
    names = {}
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "TtWw":
            try:
                a = int(parts[0], 16)
            except ValueError:
                continue
            if a in addresses:
                names.setdefault(a, parts[2])
    return names


def main(paths):
    if not paths:
        print(__doc__.strip().splitlines()[-1])
        return 2
    problems = []
    for p in paths:
        problems += unreachable(p)
    for line in problems:
        print(line)
    if not problems:
        print(f"unwind tables sound in {len(paths)} program(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
