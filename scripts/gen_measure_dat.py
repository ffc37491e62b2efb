#!/usr/bin/python3
"""Writes the demo configuration files of the measurement applications.

Usage: gen_measure_dat.py FOLDER [--keep]

  ccp.dat    94,607 bytes: Ch1 with CCP (CRO 0x700, DTO 0x701) and XCP
             (0x710/0x711) settings that set up one DAQ list each
  diag.dat   48,693 bytes: diagnostic requests to 0x7E0 (answers on 0x7E8)
  j1979.dat  48,693 bytes: an OBD-II file (only its kind byte is used)

Written from the file layout alone (all offsets below); the engine's reader
is checked against these files. With --keep, files already present stay.
"""
import os
import struct
import sys

CCP_SIZE = 94607
DIAG_SIZE = 48693


def put(buf, offset, data):
    buf[offset:offset + len(data)] = data


def ccp_file():
    buf = bytearray(CCP_SIZE)
    # Ch1 header at 0: enable, bit rate (LE), tx ids, rx ids, protocol flags.
    put(buf, 0, bytes([1]))
    put(buf, 1, struct.pack("<I", 500000))
    tx, rx = [0x700, 0x710], [0x701, 0x711]
    put(buf, 7, bytes([len(tx)]))
    put(buf, 8, struct.pack("<%dH" % len(tx), *tx))
    put(buf, 18, bytes([len(rx)]))
    put(buf, 19, struct.pack("<%dH" % len(rx), *rx))
    put(buf, 119, bytes([0x01 | 0x08]))  # CCP and XCP
    # Ch2 header at 128 stays unused (enable 0).
    cro, cmd = 0x700, 0x710
    ccp = [
        (cro, [0x01, 0x01, 0x00, 0x00]),                          # CONNECT
        (cro, [0x1B, 0x02, 0x02, 0x01]),                          # GET_CCP_VERSION
        (cro, [0x14, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01]),  # GET_DAQ_SIZE list 0
        (cro, [0x15, 0x04, 0x00, 0x00, 0x00]),                    # SET_DAQ_PTR
        (cro, [0x16, 0x05, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00]),  # WRITE_DAQ rpm
        (cro, [0x16, 0x06, 0x01, 0x00, 0x00, 0x00, 0x10, 0x02]),  # WRITE_DAQ speed
        (cro, [0x06, 0x07, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01]),  # START_STOP prepare
        (cro, [0x08, 0x08, 0x01]),                                # START_STOP_ALL start
        (cro, [0x0D, 0x09]),                                      # GET_S_STATUS
    ]
    xcp = [
        (cmd, [0xFF, 0x00]),                                      # CONNECT
        (cmd, [0xD6]),                                            # FREE_DAQ
        (cmd, [0xD5, 0x00, 0x01, 0x00]),                          # ALLOC_DAQ
        (cmd, [0xD4, 0x00, 0x00, 0x00, 0x01]),                    # ALLOC_ODT
        (cmd, [0xD3, 0x00, 0x00, 0x00, 0x00, 0x02]),              # ALLOC_ODT_ENTRY
        (cmd, [0xE2, 0x00, 0x00, 0x00, 0x00, 0x00]),              # SET_DAQ_PTR
        (cmd, [0xE1, 0xFF, 0x01, 0x00, 0x03, 0x10, 0x00, 0x00]),  # WRITE_DAQ coolant
        (cmd, [0xE1, 0xFF, 0x01, 0x00, 0x04, 0x10, 0x00, 0x00]),  # WRITE_DAQ load
        (cmd, [0xE0, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00]),  # SET_DAQ_LIST_MODE
        (cmd, [0xDE, 0x02, 0x00, 0x00]),                          # START_STOP_DAQ_LIST select
        (cmd, [0xDD, 0x01]),                                      # START_STOP_SYNCH start
    ]
    # Settings: Ch1 CCP at 512, Ch1 XCP at 50,144 (Ch2 CCP 22,240, Ch2 XCP 71,872).
    for base, items in ((512, ccp), (50144, xcp)):
        put(buf, base, struct.pack("<H", len(items)))
        for i, (ident, data) in enumerate(items):
            at = base + 128 + 12 * i
            put(buf, at + 2, struct.pack(">H", ident))
            put(buf, at + 4, bytes(data + [0] * (8 - len(data))))
    # Ch1 DAQ table at 93,600: 2 unused bytes, then A1..A6 of four LE u16.
    arrays = [[1, 0, 0, 0], [0] * 4, [0x700, 0, 0, 0], [0x710, 0, 0, 0], [0x701, 0, 0, 0], [0x711, 0, 0, 0]]
    for a, values in enumerate(arrays):
        put(buf, 93600 + 2 + 8 * a, struct.pack("<4H", *values))
    put(buf, 93892, b"DEMO ENGINE")
    return bytes(buf)


def diag_file():
    buf = bytearray(DIAG_SIZE)
    rows = [
        (0x7E0, [0x03, 0x22, 0xF1, 0x90]),  # VIN (multi-frame answer)
        (0x7E0, [0x03, 0x22, 0xF4, 0x0C]),  # engine speed
        (0x7E0, [0x03, 0x22, 0xF4, 0x0D]),  # vehicle speed
        (0x7E0, [0x03, 0x22, 0xF4, 0x05]),  # coolant temperature
        (0x7E0, [0x03, 0x19, 0x02, 0xFF]),  # trouble codes (multi-frame answer)
    ]
    put(buf, 0, bytes([0xF1, len(rows)]))
    for i, (ident, data) in enumerate(rows):
        put(buf, 3 + 10 * i, struct.pack(">H", ident) + bytes(data + [0] * (8 - len(data))))
    put(buf, 2603, b"DEMO ECU")
    put(buf, 2731, struct.pack("<HH", 0x20, 0x01))  # protocol id, data rate
    return bytes(buf)


def j1979_file():
    buf = bytearray(DIAG_SIZE)
    buf[0] = 0xF0
    return bytes(buf)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    folder, keep = argv[1], "--keep" in argv[2:]
    os.makedirs(folder, exist_ok=True)
    for name, data in (("ccp.dat", ccp_file()), ("diag.dat", diag_file()), ("j1979.dat", j1979_file())):
        path = os.path.join(folder, name)
        if keep and os.path.exists(path):
            continue
        tmp = path + ".tmp"
        with open(tmp, "wb") as out:
            out.write(data)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
