#pragma once

// Program loader and modules.
//
// Program files are ELF32 little-endian for 32-bit ARM (ET_REL or ET_EXEC).
// Section header 0 carries framework data: its alignment word (+32) is 2 for
// Thumb code, its entry-size word (+36) holds the program's version (low 16
// bits) and the framework version it needs (high 16 bits).
//
// The file is outside input: every offset, size, symbol index and relocation
// is checked against the file and the loaded blocks, and a relocation of a
// type the loader does not know refuses the whole program.
//
// A program is relocated for the 32-bit addresses its code and data blocks
// have on the target. Where the blocks' own addresses do not fit in 32 bits
// (this 64-bit desktop), fixed stand-in addresses are used; and code for
// another machine is never called: such a program loads and relocates, but
// has no init function to run.
//
// Relocatable program (ET_REL): the last executable PROGBITS section is the
// code, the last writable PROGBITS the data, NOBITS+write the zero part,
// SYMTAB the symbols, REL the relocations (8 bytes: offset, info = symbol
// << 8 | type). Types: 1 ARM 24-bit PC-relative branch (function symbols),
// 2 ARM 32-bit absolute (functions: code + value; others: data + value;
// common symbols are placed in the zero part on first use).
//
// Executable program (ET_EXEC): PT_LOAD with execute flag is the code,
// another PT_LOAD the data, PT_DYNAMIC lists (17 table offset, 18 size,
// 19 entry size 8) this framework's relocation entries {u32 offset, u8 type,
// u8 selector, 2 unused}: type 0xFD adds the code base (selector 1) or the
// data base - 0x20000000 (selector 2) to the word at base + offset; type
// 0xFF sets the base to the code (1) or data - 0x20000000 (2).

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

constexpr uint16_t kElfTypeRelocatable = 1;
constexpr uint16_t kElfTypeExecutable = 2;
constexpr uint16_t kElfMachineArm = 40;
constexpr uint32_t kElfHeaderBytes = 52;
constexpr uint32_t kElfSectionHeaderBytes = 40;
constexpr uint32_t kElfProgramHeaderBytes = 32;
constexpr uint32_t kElfSymbolBytes = 16;
constexpr uint32_t kElfRelBytes = 8;
constexpr uint32_t kExecDataLinkAddress = 0x20000000;
// Stand-in 32-bit addresses of the blocks where their own do not fit.
constexpr uint32_t kStandInCodeAddress = 0x00100000;
constexpr uint32_t kStandInDataAddress = 0x20000000;
// The largest block a program may ask for.
constexpr uint32_t kProgramMaxBlockBytes = 16u << 20;

struct MD_PROGRAM {
    void* pCode;
    void* pData;
    MD_APP_INIT pfnInit;  // null when the code cannot run on this machine
    uint32_t nCodeSize;
    uint32_t nDataSize;
    uint32_t nCodeAddress;  // the 32-bit addresses relocation used
    uint32_t nDataAddress;
    uint32_t nInitAddress;  // code address, + 1 for Thumb code
    uint16_t nVersion;
    uint16_t nRequiredVersion;
};

void mfcDll_init();
void mfcDll_term();

// Loads and relocates; 1 or 0.
int mfcProgram_load(const MD_WCHAR* pcszPath, MD_PROGRAM* pOut);
// The same from bytes in memory, relocated for the given 32-bit addresses
// (0, 0: the blocks' own where they fit, else the stand-ins).
int mfcProgram_loadImage(const uint8_t* pImage, uint32_t nSize, uint32_t nCodeAddress, uint32_t nDataAddress,
                         MD_PROGRAM* pOut);
int mfcProgram_unload(MD_PROGRAM* pProgram);

// Modules: programs loaded once per name, called through their exports.
struct MD_DLL_EXPORT {
    const char* pcszName;
    void* pAddress;
};
MD_HANDLE mfcDll_load(const MD_WCHAR* pcszPath);
int mfcDll_unload(MD_HANDLE hDll);
const MD_DLL_EXPORT* mfcDll_getExports(MD_HANDLE hDll);
void* mfcDll_getSymbol(MD_HANDLE hDll, const char* pcszName);
int mfcDll_enter(MD_HANDLE hDll);
int mfcDll_leave(MD_HANDLE hDll);
