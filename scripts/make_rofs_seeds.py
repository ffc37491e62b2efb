#!/usr/bin/env python3
"""Writes the seed images of the ROFS image fuzz target (fuzz/corpus/rofs_image).

The layout is the one documented in doreriv/code/source/mfcrofs.h; this is an
independent writer of it (the tests have their own in C++).
    python3 scripts/make_rofs_seeds.py fuzz/corpus/rofs_image
"""
import struct
import sys
from pathlib import Path


def image(dirs, files):
    """dirs: [(id, parent, name)], files: [(parent, name, data, flags)]."""
    names_at = 48 + 16 * len(dirs) + 32 * len(files)
    names = bytearray()

    def add(name):
        at = names_at + len(names)
        names.extend(name.encode("utf-16-le") + b"\0\0")
        return at

    dir_names = [add(d[2]) for d in dirs]
    file_names = [add(f[1]) for f in files]
    table_end = names_at + len(names)
    out = bytearray(b"ROFS" + bytes(20))
    out += struct.pack("<IIIII", len(dirs), len(files), 48, 0, 0) + struct.pack("<I", table_end)
    for (did, parent, _), name_at in zip(dirs, dir_names):
        out += struct.pack("<IIII", did, parent, name_at, 0)
    data_at = table_end
    for (parent, _, data, flags), name_at in zip(files, file_names):
        out += struct.pack("<IIIIIIII", 0, parent, name_at, name_at, flags, data_at, len(data), 0)
        data_at += len(data)
    out += names
    for f in files:
        out += f[2]
    return bytes(out)


def main():
    target = Path(sys.argv[1])
    target.mkdir(parents=True, exist_ok=True)
    root = [(1, 0, "")]
    sample = image(root + [(2, 1, "a"), (3, 1, "b"), (4, 2, "sub")],
                   [(2, "b.txt", bytes(range(120)), 0), (1, "top.txt", b"top", 0xC0000000),
                    (1, "x1", b"1", 0), (4, "deep.bin", b"Z" * 300, 0)])
    deep = image(root + [(i, i - 1, "d%d" % i) for i in range(2, 12)], [(11, "leaf", b"leaf", 0)])
    seeds = {
        "sample.rofs": sample,
        "empty.rofs": image(root, []),
        "deep.rofs": deep,
        "names.rofs": image(root + [(2, 1, "\uac00\ub098")], [(2, "\u00e9t\u00e9.txt", b"summer", 0x08000000)]),
        "cut.rofs": sample[:100],
    }
    for name, data in seeds.items():
        (target / name).write_bytes(data)


if __name__ == "__main__":
    main()
