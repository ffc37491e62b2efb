"""Independent reading of a relocatable ARM program with pyelftools.

Applies the framework's relocation rules (types 1 and 2, common symbols placed
on first use behind the data section) for the given 32-bit code and data
addresses, and prints the relocated code block and the data block size:
    /usr/bin/python3 relocate.py OBJECT CODE_ADDRESS DATA_ADDRESS
"""
import struct
import sys

from elftools.elf.elffile import ELFFile


def last(sections, test):
    found = None
    for s in sections:
        if test(s):
            found = s
    return found


def main():
    path, code_address, data_address = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0)
    with open(path, "rb") as f:
        elf = ELFFile(f)
        sections = list(elf.iter_sections())
        code = last(sections, lambda s: s["sh_type"] == "SHT_PROGBITS" and s["sh_flags"] & 4)
        data = last(sections, lambda s: s["sh_type"] == "SHT_PROGBITS" and s["sh_flags"] & 1)
        bss = last(sections, lambda s: s["sh_type"] == "SHT_NOBITS" and s["sh_flags"] & 1)
        symtab = last(sections, lambda s: s["sh_type"] == "SHT_SYMTAB")
        rel = last(sections, lambda s: s["sh_type"] == "SHT_REL")
        block = bytearray(code.data())
        symbols = [dict(value=s["st_value"], size=s["st_size"], type=s["st_info"]["type"],
                        shndx=s["st_shndx"], placed=False) for s in symtab.iter_symbols()]
        data_size = data["sh_size"] if data else 0
        zero = bss["sh_size"] if bss else 0
        zero += sum((s["size"] + 3) // 4 * 4 for s in symbols if s["shndx"] == "SHN_COMMON")
        used = data_size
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
                if sym["type"] == "STT_FUNC":
                    word = code_address + sym["value"]
                else:
                    if sym["shndx"] == "SHN_COMMON" and not sym["placed"]:
                        align = sym["value"]
                        at = used if align <= 1 else (used + align - 1) // align * align
                        sym.update(value=at, placed=True)
                        used = at + sym["size"]
                    word = data_address + sym["value"]
            else:
                print("refused")
                return
            struct.pack_into("<I", block, offset, word & 0xFFFFFFFF)
        print(block.hex(), data_size + zero)


if __name__ == "__main__":
    main()
