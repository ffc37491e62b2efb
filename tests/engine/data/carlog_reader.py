"""Independent reader of car-log files, written from the file format alone.

Usage: carlog_reader.py [--vehicle-key N] [--can-channel0] FILE...

Checks every file and prints one JSON object:
  {"files": [{"path", "type", "count", "records", "start", "first_time",
              "last_time", "ids", "channels"}...], "errors": [...]}
("channels" counts the records per channel number, keys as text.)
Checks: header fields (vehicle key when given, data type known), the header's
record count equals the records present, the file ends exactly at a record
boundary, record times never decrease, neither within a file nor from one
file to the next of the same data type and session (same folder and start
time, in the order of the boot count and file counter their names carry),
and with --can-channel0 every CAN record is the demo's own traffic: the
simulated traffic on channel 0 with a standard identifier 1-2047, the demo
power-sensing module's load message (channel 5, extended identifier 0x1001,
64 bytes), or a frame of the demo's measurement exchanges (standard
identifiers 0x700-0x7FF on the CCP/XCP channel 1 or the diagnostic channel 2)
that reached the bus while no application had it registered, or of an ECU
reprogramming run (0x6F0 request and 0x6F8 answer on channel 2): the CAN log
collects those channels in full, so an ECU's answer that comes after its
application stopped (at every stop, and at the restart of the applications
by the ignition watch) and a reprogramming run's exchange are plain CAN.
"""
import json
import os
import struct
import sys

FD_SIZES = {9: 12, 10: 16, 11: 20, 12: 24, 13: 32, 14: 48, 15: 64}
# (channel, info, identifier, length) of the demo power module's load message.
POWER_FRAME = (5, 1, 0x1001, 64)
# The channels of the demo's measurement applications and the identifiers of
# their exchanges.
MEASUREMENT_CHANNELS = (1, 2)
MEASUREMENT_IDS = range(0x700, 0x800)
# The reprogramming run's request and answer, on the diagnostic channel.
REPROGRAM_CHANNEL = 2
REPROGRAM_IDS = (0x6F0, 0x6F8)
TAGS = {1: "CAN", 2: "CXCP", 3: "J1979", 4: "DIAG", 5: "ECU", 6: "GPS", 7: "PWR", 9: "THER",
        10: "ANAL", 11: "CN_X", 15: "LN_X", 20: "OUT"}


def read(path, vehicle_key, can_channel0, errors):
    data = open(path, "rb").read()
    if len(data) < 26:
        errors.append("%s: shorter than a header" % path)
        return None
    key, version, count = struct.unpack(">IHI", data[0:10])
    start, dtype = struct.unpack(">IB", data[21:26])
    if dtype not in TAGS:
        errors.append("%s: unknown data type %d" % (path, dtype))
    if not path.endswith("_%s.bin" % TAGS.get(dtype, "?")):
        errors.append("%s: name does not end with the tag of type %d" % (path, dtype))
    if vehicle_key is not None and key != vehicle_key & 0xFFFFFFFF:
        errors.append("%s: vehicle key %d" % (path, key))
    offset = 154 if dtype == 2 else 26
    records = 0
    last = None
    first = None
    ids = []
    channels = {}
    while offset < len(data):
        if offset + 11 > len(data):
            errors.append("%s: cut record at %d" % (path, offset))
            break
        code = data[offset]
        length = FD_SIZES.get(code, code)
        time, info, channel, ident = struct.unpack(">IBBI", data[offset + 1:offset + 11])
        if offset + 11 + length > len(data):
            errors.append("%s: payload past the end at %d" % (path, offset))
            break
        if last is not None and time < last:
            errors.append("%s: time goes back at record %d (%d < %d)" % (path, records, time, last))
        if first is None:
            first = time
        last = time
        if can_channel0 and dtype == 1:
            simulated = channel == 0 and info == 0 and 1 <= ident <= 2047
            measurement = info == 0 and (
                (channel in MEASUREMENT_CHANNELS and ident in MEASUREMENT_IDS) or
                (channel == REPROGRAM_CHANNEL and ident in REPROGRAM_IDS))
            if not simulated and not measurement and (channel, info, ident, length) != POWER_FRAME:
                errors.append("%s: record %d on channel %d id %d" % (path, records, channel, ident))
        ids.append(ident)
        channels[str(channel)] = channels.get(str(channel), 0) + 1
        records += 1
        offset += 11 + length
    if records != count:
        errors.append("%s: header says %d records, file holds %d" % (path, count, records))
    return {"path": path, "type": dtype, "count": count, "records": records, "start": start,
            "version": version, "first_time": first, "last_time": last, "ids": ids,
            "channels": channels}


def write_order(path):
    """Sort key of the order the logger wrote its files in: by folder, then the
    boot count and the file counter of the name
    (<boot>_<date>_<time>_<policy version>_<counter>_<tag>.bin)."""
    name = os.path.basename(path)
    fields = name.split("_")
    if len(fields) == 6 and fields[0].isdigit() and fields[4].isdigit():
        return (os.path.dirname(path), int(fields[0]), int(fields[4]), name)
    return (os.path.dirname(path), -1, -1, name)


def check_sessions(files, errors):
    """The files of one data type and session go on where the one before ended."""
    last = {}
    for f in sorted(files, key=lambda f: write_order(f["path"])):
        if f["first_time"] is None:
            continue
        session = (os.path.dirname(f["path"]), f["type"], f["start"])
        if session in last and f["first_time"] < last[session][1]:
            errors.append("%s: time goes back from %s (%d < %d)" % (f["path"], last[session][0], f["first_time"],
                                                                    last[session][1]))
        last[session] = (f["path"], f["last_time"])


def main(argv):
    vehicle_key = None
    can_channel0 = False
    paths = []
    i = 0
    while i < len(argv):
        if argv[i] == "--vehicle-key":
            vehicle_key = int(argv[i + 1])
            i += 2
            continue
        if argv[i] == "--can-channel0":
            can_channel0 = True
        else:
            paths.append(argv[i])
        i += 1
    errors = []
    files = [f for f in (read(p, vehicle_key, can_channel0, errors) for p in paths) if f]
    check_sessions(files, errors)
    json.dump({"files": files, "errors": errors}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1:])
