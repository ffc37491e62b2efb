#!/usr/bin/env python3
"""Writes the seed files of the database file fuzz target (fuzz/corpus/db_file).

An independent writer of the RAZO100 layout documented in
doreriv/code/device/mddbfile.h.
    python3 scripts/make_razo_seeds.py fuzz/corpus/db_file
"""
import struct
import sys
from pathlib import Path


def razo(fields, record_length, slots, generation=0x100, next_id=0):
    """fields: [(type, count, name, offset)]; slots: [(id_word, stamp, data)]."""
    strings = bytearray()
    entries = bytearray()
    for kind, count, name, offset in fields:
        entries += struct.pack("<IIII", kind, count, len(strings), offset)
        strings += name.encode("utf-16-le") + b"\0\0"
    table = entries + strings
    out = bytearray(b"RAZO100\0")
    out += struct.pack("<IIIIII", 0x5C6B1234, next_id, generation, record_length, len(fields), len(table))
    out += table
    for id_word, stamp, data in slots:
        out += struct.pack("<II", id_word, stamp) + data.ljust(record_length, b"\0")[:record_length]
    return bytes(out)


def main():
    target = Path(sys.argv[1])
    target.mkdir(parents=True, exist_ok=True)
    fields = [(3, 1, "number", 0), (7, 12, "label", 4)]
    rows = [(i, 0xFF, struct.pack("<I", 30 - i) + b"row%d" % i) for i in range(5)]
    seeds = {
        "rows.razo": razo(fields, 16, rows, next_id=5),
        "empty.razo": razo(fields, 16, []),
        "open_transaction.razo": razo(fields, 16, rows + [(5, 0x101, b"\x01\0\0\0pending")], generation=0x101),
        "deleted.razo": razo(fields, 16, [(0x80000000, 0xFF, b"gone"), (1, 0xFF, b"\x07\0\0\0kept")], next_id=2),
        "signed.razo": razo([(5, 2, "pair", 0), (6, 1, "value", 4)], 8,
                            [(0, 0xFF, struct.pack("<hhi", -1, 5, -300)), (1, 0xFF, struct.pack("<hhi", 7, -2, 9))]),
    }
    for name, data in seeds.items():
        (target / name).write_bytes(data)


if __name__ == "__main__":
    main()
