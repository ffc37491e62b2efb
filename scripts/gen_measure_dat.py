#!/usr/bin/python3
"""Writes the demo configuration files of the measurement applications.

Usage: gen_measure_dat.py FOLDER [--keep]

  ccp.dat       94,607 bytes: Ch1 with CCP (CRO 0x700, DTO 0x701) and XCP
                (0x710/0x711) settings that set up one DAQ list each
  ccpEvent.evt  the description of what those DAQ lists carry, for the
                viewer's signal tree and decoding
  diag.dat      48,693 bytes: diagnostic requests to 0x7E0 (answers on 0x7E8)
  j1979.dat     48,693 bytes: an OBD-II file (only its kind byte is used)

Written from the file layouts alone (all offsets below); the engine's and
the viewer's readers are checked against these files. With --keep, files
already present stay, and ccpEvent.evt is added only beside the demo's own
ccp.dat (it describes that setup, not whatever another ccp.dat sets up).
"""
import os
import struct
import sys
from xml.sax.saxutils import escape, quoteattr

CCP_SIZE = 94607
DIAG_SIZE = 48693

# The demo's CCP/XCP measurement, one DAQ list per protocol on CAN channel 1
# (the policy's Ccp1ChannelNo), one ODT each: what the scripted slaves of
# engine/measure/scripted_ecus.cpp hold at these addresses (little-endian
# values, identical conversions), and the first PID each slave gives its
# DAQ list 0 (GET_DAQ_SIZE / START_STOP_DAQ_LIST answers).
#   (name, address, data type, unit, lower limit, upper limit)
CCP_DAQ = {
    "protocol": "CCP", "ecu": "DEMO ENGINE", "command": 0x700, "dto": 0x701, "first_pid": 0x10,
    "source": "10ms",
    "signals": [
        ("EngineSpeed", 0x1000, "UWORD", "rpm", 0, 8000),
        ("VehicleSpeed", 0x1002, "UBYTE", "km/h", 0, 255),
    ],
}
XCP_DAQ = {
    "protocol": "XCP", "ecu": "DEMO ENGINE XCP", "command": 0x710, "dto": 0x711, "first_pid": 0x40,
    "daq_list": 0,
    "signals": [
        ("CoolantTemp", 0x1003, "UBYTE", "degC", 0, 255),
        ("EngineLoad", 0x1004, "UBYTE", "%", 0, 100),
    ],
}
CCP_CHANNEL = 1
CCP_BIT_RATE = 500000
SIZES = {"UBYTE": 1, "SBYTE": 1, "UWORD": 2, "SWORD": 2, "ULONG": 4, "SLONG": 4}
ODT_DATA_BYTES = 7  # a CAN DAQ message: the PID, then 7 data bytes


def odt_order(daq):
    """The signals in the order the viewer packs them into an ODT (4-byte
    values first, then 2-byte, then 1-byte ones, each group in file order),
    which is the order they are written into the ECU's ODT: both then place
    every value at the same byte."""
    signals = sorted(daq["signals"], key=lambda s: -SIZES[s[2]])
    assert sum(SIZES[s[2]] for s in signals) <= ODT_DATA_BYTES, "one ODT per DAQ list"
    return signals


def put(buf, offset, data):
    buf[offset:offset + len(data)] = data


def ccp_file():
    buf = bytearray(CCP_SIZE)
    # Ch1 header at 0: enable, bit rate (LE), tx ids, rx ids, protocol flags.
    put(buf, 0, bytes([1]))
    put(buf, 1, struct.pack("<I", CCP_BIT_RATE))
    tx, rx = [CCP_DAQ["command"], XCP_DAQ["command"]], [CCP_DAQ["dto"], XCP_DAQ["dto"]]
    put(buf, 7, bytes([len(tx)]))
    put(buf, 8, struct.pack("<%dH" % len(tx), *tx))
    put(buf, 18, bytes([len(rx)]))
    put(buf, 19, struct.pack("<%dH" % len(rx), *rx))
    put(buf, 119, bytes([0x01 | 0x08]))  # CCP and XCP
    # Ch2 header at 128 stays unused (enable 0).
    cro, cmd = CCP_DAQ["command"], XCP_DAQ["command"]
    # CCP WRITE_DAQ: [16, counter, size, extension, address (BE)], counters 5, 6, ...
    write_ccp = [(cro, [0x16, 5 + i, SIZES[kind], 0x00] + list(struct.pack(">I", address)))
                 for i, (_, address, kind, _, _, _) in enumerate(odt_order(CCP_DAQ))]
    counter = 5 + len(write_ccp)
    ccp = [
        (cro, [0x01, 0x01, 0x00, 0x00]),                          # CONNECT
        (cro, [0x1B, 0x02, 0x02, 0x01]),                          # GET_CCP_VERSION
        (cro, [0x14, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01]),  # GET_DAQ_SIZE list 0
        (cro, [0x15, 0x04, 0x00, 0x00, 0x00]),                    # SET_DAQ_PTR
    ] + write_ccp + [
        (cro, [0x06, counter, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01]),  # START_STOP prepare
        (cro, [0x08, counter + 1, 0x01]),                            # START_STOP_ALL start
        (cro, [0x0D, counter + 2]),                                  # GET_S_STATUS
    ]
    # XCP WRITE_DAQ: [E1, bit offset FF, size, extension, address (LE)].
    write_xcp = [(cmd, [0xE1, 0xFF, SIZES[kind], 0x00] + list(struct.pack("<I", address)))
                 for _, address, kind, _, _, _ in odt_order(XCP_DAQ)]
    xcp = [
        (cmd, [0xFF, 0x00]),                                      # CONNECT
        (cmd, [0xD6]),                                            # FREE_DAQ
        (cmd, [0xD5, 0x00, 0x01, 0x00]),                          # ALLOC_DAQ
        (cmd, [0xD4, 0x00, 0x00, 0x00, 0x01]),                    # ALLOC_ODT
        (cmd, [0xD3, 0x00, 0x00, 0x00, 0x00, len(write_xcp)]),    # ALLOC_ODT_ENTRY
        (cmd, [0xE2, 0x00, 0x00, 0x00, 0x00, 0x00]),              # SET_DAQ_PTR
    ] + write_xcp + [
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
    arrays = [[1, 0, 0, 0], [0] * 4, [cro, 0, 0, 0], [cmd, 0, 0, 0], [CCP_DAQ["dto"], 0, 0, 0],
              [XCP_DAQ["dto"], 0, 0, 0]]
    for a, values in enumerate(arrays):
        put(buf, 93600 + 2 + 8 * a, struct.pack("<4H", *values))
    put(buf, 93892, CCP_DAQ["ecu"].encode("ascii"))
    return bytes(buf)


def element(name, text):
    return "<%s>%s</%s>" % (name, escape(str(text)), name)


def measurements(daq, place):
    """The Measurement elements of a protocol, then one identical
    Compu_Method per signal (a method's name is looked up among the
    measurements before it)."""
    lines = []
    for name, _, kind, _, lower, upper in daq["signals"]:
        lines.append("      <Measurement>" + element("identName", name) + element("Datatype", kind) +
                     element("Conversion", "CM_" + name) + element("LowerLimit", lower) +
                     element("UpperLimit", upper) + element("BYTE_ORDER", "MSB_LAST") + place + "</Measurement>")
    for name, _, _, unit, _, _ in daq["signals"]:
        lines.append("      <Compu_Method>" + element("identName", "CM_" + name) +
                     element("ConversionType", "IDENTICAL") + element("Format", "%8.0") +
                     element("Unit", '"%s"' % unit) + "</Compu_Method>")
    return lines


def protocol_start(daq):
    return "    <Protocols type=%s displayType=\"identName\" ecuType=%s protocolID=\"1\">" % (
        quoteattr(daq["protocol"]), quoteattr(daq["ecu"]))


def event_file():
    """ccpEvent.evt: the CCP source and the XCP DAQ list above, each
    measurement in the byte order the slaves keep it (least significant
    byte first: MSB_LAST)."""
    ccp_place = element("Source_IdentName", CCP_DAQ["source"])
    xcp_place = element("DAQList", XCP_DAQ["daq_list"])
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- The demo vehicle's CCP/XCP measurement (scripts/gen_measure_dat.py). -->",
        "<EventDescription>",
        '  <Channel number="0" baudrate="%d" physicalChannel="%d">' % (CCP_BIT_RATE, CCP_CHANNEL),
        protocol_start(CCP_DAQ),
        "      <MOD_COMM>" + element("BYTE_ORDER", "MSB_LAST") + "</MOD_COMM>",
        "      <Source>" + element("identName", CCP_DAQ["source"]) +
        element("CAN_ID_FIXED", "0x%X" % CCP_DAQ["dto"]) + element("FIRST_PID", "0x%02X" % CCP_DAQ["first_pid"]) +
        "</Source>",
    ] + measurements(CCP_DAQ, ccp_place) + [
        "    </Protocols>",
        protocol_start(XCP_DAQ),
        "      <ProtocolLayer>" + element("ByteOrder", "BYTE_ORDER_MSB_LAST") + "</ProtocolLayer>",
        "      <DAQ_LIST_CAN_ID>" + element("CAN_ID", "0x%X" % XCP_DAQ["dto"]) +
        element("Number", XCP_DAQ["daq_list"]) + "</DAQ_LIST_CAN_ID>",
        "      <DAQList>" + element("DAQListNumber", XCP_DAQ["daq_list"]) +
        element("FirstPID", "0x%02X" % XCP_DAQ["first_pid"]) + element("MaxODTEntries", ODT_DATA_BYTES) +
        element("EventChannelNumber", 0) + "</DAQList>",
    ] + measurements(XCP_DAQ, xcp_place) + [
        "    </Protocols>",
        "  </Channel>",
        "</EventDescription>",
    ]
    return ("\n".join(lines) + "\n").encode("utf-8")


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


def holds_or_lacks(path, data):
    """Whether the file at path is missing or holds exactly data."""
    if not os.path.exists(path):
        return True
    with open(path, "rb") as existing:
        return existing.read() == data


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    folder, keep = argv[1], "--keep" in argv[2:]
    os.makedirs(folder, exist_ok=True)
    ccp = ccp_file()
    files = (("ccp.dat", ccp), ("ccpEvent.evt", event_file()), ("diag.dat", diag_file()),
             ("j1979.dat", j1979_file()))
    own_ccp = holds_or_lacks(os.path.join(folder, "ccp.dat"), ccp)
    for name, data in files:
        path = os.path.join(folder, name)
        if keep and (os.path.exists(path) or (name == "ccpEvent.evt" and not own_ccp)):
            continue
        tmp = path + ".tmp"
        with open(tmp, "wb") as out:
            out.write(data)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
