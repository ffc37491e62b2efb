# canmatrix over a DBC file whose signals canmatrix may rename (long names):
# the file's own signal names and transmitters are read from its BO_/SG_
# lines and paired with canmatrix's signals in order.
#   canmatrix_files.py DBC list             -> "<id> <ext> <size> <message> <signal> <transmitter>"
#                                              (tab-separated, first 20 messages)
#   canmatrix_files.py DBC decode FRAMES    -> "<signal> <value repr>" per signal, "--" per frame
# FRAMES holds lines "<id decimal> <ext 0|1> <hex payload>".
import re
import sys

import canmatrix
import canmatrix.formats

path, mode = sys.argv[1], sys.argv[2]
db = canmatrix.formats.loadp_flat(path)
short = {}
sender = {}
current = None
for line in open(path, encoding="latin-1"):
    message = re.match(r"BO_ (\d+) (\w+) *: *(\d+) (\S+)", line)
    if message:
        current = int(message.group(1))
        short[current] = []
        sender[current] = message.group(4)
        continue
    signal = re.match(r"\s+SG_ (\w+)", line)
    if signal and current is not None:
        short[current].append(signal.group(1))


def file_id(arbitration):
    return arbitration.id | (0x80000000 if arbitration.extended else 0)


if mode == "list":
    for frame in db.frames[:20]:
        key = file_id(frame.arbitration_id)
        for index, _ in enumerate(frame.signals):
            print(frame.arbitration_id.id, int(frame.arbitration_id.extended), frame.size, frame.name,
                  short[key][index], sender[key], sep="\t")
else:
    for line in open(sys.argv[3]):
        ident, ext, data = line.split()
        arbitration = canmatrix.ArbitrationId(int(ident), extended=ext == "1")
        frame = db.frame_by_id(arbitration)
        names = {s.name: short[file_id(arbitration)][i] for i, s in enumerate(frame.signals)}
        for name, value in frame.decode(bytearray.fromhex(data)).items():
            print(names[name], repr(float(value.phys_value)))
        print("--")
