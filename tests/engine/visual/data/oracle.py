# Decodes CAN frames with canmatrix, the independent reference for the
# engine's live-view decoder. Arguments: the DBC file and a file of lines
# "<id decimal> <ext 0|1> <hex payload>"; output lines: "<signal name>
# <value repr>" per decoded signal, then "--" after each frame.
import sys

import canmatrix
import canmatrix.formats

db = canmatrix.formats.loadp_flat(sys.argv[1])
for line in open(sys.argv[2]):
    ident, ext, data = line.split()
    frame = db.frame_by_id(canmatrix.ArbitrationId(int(ident), extended=ext == "1"))
    decoded = frame.decode(bytearray.fromhex(data))
    for name, value in decoded.items():
        print(name, repr(float(value.phys_value)))
    print("--")
