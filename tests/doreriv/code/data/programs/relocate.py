"""Independent reading of a relocatable ARM program with pyelftools.

Applies the framework's relocation rules for the given 32-bit code and data
addresses and prints the relocated code block and the data block size:
    /usr/bin/python3 relocate.py OBJECT CODE_ADDRESS DATA_ADDRESS
The rules: the last executable PROGBITS section is the code block; the data
block holds the last writable PROGBITS section, then the last writable NOBITS
section at its alignment, then the common symbols, placed on first use. A
symbol's address follows the section it is defined in. R_ARM_PC24 (type 1)
adds (function - place) / 4 to the branch field; R_ARM_ABS32 (type 2) adds
the symbol's address to the word (REL: the word holds the addend).
"""
import struct
import sys

from elftools.elf.elffile import ELFFile


def last(sections, test):
    found = None
    for index, s in enumerate(sections):
        if test(s):
            found = (index, s)
    return found if found else (None, None)


def round_up(value, to):
    return value if to <= 1 else (value + to - 1) // to * to


def main():
    path, code_address, data_address = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0)
    with open(path, "rb") as f:
        elf = ELFFile(f)
        sections = list(elf.iter_sections())
        code_index, code = last(sections, lambda s: s["sh_type"] == "SHT_PROGBITS" and s["sh_flags"] & 4)
        data_index, data = last(sections, lambda s: s["sh_type"] == "SHT_PROGBITS" and s["sh_flags"] & 1)
        bss_index, bss = last(sections, lambda s: s["sh_type"] == "SHT_NOBITS" and s["sh_flags"] & 1)
        _, symtab = last(sections, lambda s: s["sh_type"] == "SHT_SYMTAB")
        _, rel = last(sections, lambda s: s["sh_type"] == "SHT_REL")
        block = bytearray(code.data())
        symbols = [dict(value=s["st_value"], size=s["st_size"], type=s["st_info"]["type"],
                        shndx=s["st_shndx"], placed=False) for s in symtab.iter_symbols()]
        data_size = data["sh_size"] if data else 0
        zero_offset = round_up(data_size, bss["sh_addralign"]) if bss else data_size
        zero_size = bss["sh_size"] if bss else 0
        used = zero_offset + zero_size
        total = used + sum((s["size"] + 3) // 4 * 4 for s in symbols if s["shndx"] == "SHN_COMMON")
        bases = {code_index: code_address, data_index: data_address, bss_index: data_address + zero_offset}
        for r in rel.iter_relocations():
            offset, kind, sym = r["r_offset"], r["r_info_type"], symbols[r["r_info_sym"]]
            word = struct.unpack_from("<I", block, offset)[0]
            if kind == 1:
                if sym["type"] != "STT_FUNC":
                    continue
                field = word & 0xFFFFFF
                if field & 0x800000:
                    field -= 1 << 24
                field += (sym["value"] - offset) // 4
                word = (word & 0xFF000000) | (field & 0xFFFFFF)
            elif kind == 2:
                if sym["shndx"] == "SHN_COMMON":
                    if not sym["placed"]:
                        at = round_up(used, sym["value"])
                        sym.update(value=at, placed=True)
                        used = at + sym["size"]
                    address = data_address + sym["value"]
                elif sym["shndx"] == "SHN_ABS":
                    address = sym["value"]
                elif sym["shndx"] in bases and sym["shndx"] is not None:
                    address = bases[sym["shndx"]] + sym["value"]
                else:
                    print("refused")
                    return
                word = word + address
            else:
                print("refused")
                return
            struct.pack_into("<I", block, offset, word & 0xFFFFFFFF)
        print(block.hex(), total)


if __name__ == "__main__":
    main()
