/*
 * Loads little-endian 32-bit ARM ELF program images into two freshly allocated blocks, one for
 * code and one for data, patches their relocations and fills an MD_PROGRAM, then shares such
 * programs as named, counted modules. mfcProgram_loadImage checks the header and hands off to
 * loadRelocatable for object files or loadExecutable for linked images; both fill a Loading, which
 * settleAddresses fixes once both blocks exist, and the caller frees its blocks if either loader
 * fails. Modules form the g_modules list keyed by file name. mfcDll_load runs the program as an
 * application, calls its init routine with mfcApiTable and asks the returned handler for its
 * export table. mfcDll_enter and mfcDll_leave must come in pairs, because leave restores the
 * process that the latest enter saved.
 */
#include "doreriv/code/source/mfcdll.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcapitable.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"

#include <cstring>
#include <initializer_list>

namespace {
const char kSourceModule[] = "mfcdll";

// ELF32 numbers the loader uses.
constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShtRel = 9;
constexpr uint32_t kShfWrite = 1;
constexpr uint32_t kShfExecinstr = 4;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtDynamic = 2;
constexpr uint32_t kPfExecute = 1;
constexpr uint8_t kSttFunc = 2;
constexpr uint16_t kShnAbsolute = 0xFFF1;
constexpr uint16_t kShnCommon = 0xFFF2;
constexpr uint32_t kRelArmPc24 = 1;
constexpr uint32_t kRelArmAbs32 = 2;
constexpr uint8_t kExecRelAdd = 0xFD;
constexpr uint8_t kExecRelBase = 0xFF;
constexpr int32_t kDtRel = 17;
constexpr int32_t kDtRelSize = 18;
constexpr int32_t kDtRelEntry = 19;
constexpr uint32_t kThumbAlignMark = 2;

// Little-endian read whatever the host's byte order: bytes 01 02 03 04 give 0x04030201.
uint32_t rd32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t rd16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void wr32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A range [offset, offset + size) inside a block of total bytes.
bool within(uint64_t offset, uint64_t size, uint64_t total)
{
    // Comparing size with total - offset, and only after offset <= total holds, means nothing can
    // wrap. With total 16, offset 10 and size 6 the range fits; size 7 does not.
    return offset <= total && size <= total - offset;
}

struct Image {
    const uint8_t* p;
    uint32_t size;
};

struct Section {
    uint32_t type, flags, offset, size, align;
};

Section sectionAt(const Image& f, uint32_t shoff, uint32_t i)
{
    // No bounds check here: loadRelocatable has already checked that all shnum headers lie inside
    // the image.
    const uint8_t* h = f.p + shoff + i * kElfSectionHeaderBytes;
    // Standard ELF32 section header fields: sh_type, sh_flags, sh_offset, sh_size and
    // sh_addralign.
    return Section{rd32(h + 4), rd32(h + 8), rd32(h + 16), rd32(h + 20), rd32(h + 32)};
}

// What a load builds; freed on failure.
struct Loading {
    uint8_t* code = nullptr;
    uint32_t codeSize = 0;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;  // whole block
    uint32_t codeAddress = 0;
    uint32_t dataAddress = 0;
    bool chooseAddresses = false;  // the blocks' own where they fit, else stand-ins
};

bool fitsIn32(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) <= 0xFFFFFFFFu;
}

// Fixes the 32-bit addresses relocation uses once both blocks exist.
void settleAddresses(Loading* out)
{
    if (!out->chooseAddresses)
        return;
    // Real block addresses are used only when both pointers fit in 32 bits, so the code and data
    // addresses always come from the same source.
    const bool own = fitsIn32(out->code) && fitsIn32(out->data);
    out->codeAddress = own ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out->code)) : kStandInCodeAddress;
    out->dataAddress = own ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out->data)) : kStandInDataAddress;
}

bool fail(const char* message = nullptr)
{
    if (message)
        MFC_REPORT(message, MD_ERR_ERROR);
    return false;
}

uint64_t roundUp(uint64_t v, uint64_t to)
{
    // An alignment of 0 or 1 leaves v as it is; roundUp(10, 4) gives 12.
    return to <= 1 ? v : (v + to - 1) / to * to;
}

// ---- relocatable programs -------------------------------------------------------------

// Where the sections a relocatable program keeps lie in its blocks: the code
// section is the code block; the data block holds the data section, then the
// zero-initialised section (at its alignment), then the common symbols in the
// order the relocations first name them.
struct RelocatableLayout {
    int codeIndex = -1;
    int dataIndex = -1;
    int zeroIndex = -1;
    uint32_t codeSize = 0;
    uint32_t dataSize = 0;
    uint32_t zeroOffset = 0;  // the zero-initialised section in the data block
    uint32_t zeroSize = 0;
    uint32_t commonsUsed = 0;  // the data block up to here is taken
};

// The 32-bit address of a symbol in the loaded blocks, by the section it is
// defined in; a common symbol is placed on its first use. False for a symbol
// the program does not define in a section it keeps.
bool symbolAddress(uint8_t* sym, RelocatableLayout& layout, const Loading& out, uint32_t* address)
{
    // This is the ELF32 symbol layout: name at 0, value at 4, size at 8, info at 12 and section
    // index at 14.
    const uint16_t section = rd16(sym + 14);
    uint32_t value = rd32(sym + 4);
    // Writing all ones into the name word of the copied entry marks the symbol as placed, so later
    // relocations reuse the stored offset and do not place it again.
    if (section == kShnCommon && rd32(sym) != 0xFFFFFFFF) {
        // A common symbol: its value is its alignment until it is placed.
        const uint32_t size = rd32(sym + 8);
        // If commonsUsed is 10, the alignment 8 and the size 4, the symbol lands at 16 and
        // commonsUsed becomes 20.
        const uint64_t at = roundUp(layout.commonsUsed, value);
        if (!within(at, size, out.dataSize))
            return false;
        wr32(sym + 4, static_cast<uint32_t>(at));
        wr32(sym, 0xFFFFFFFF);
        layout.commonsUsed = static_cast<uint32_t>(at + size);
        value = static_cast<uint32_t>(at);
    }
    if (section == kShnCommon) {
        *address = out.dataAddress + value;
        return true;
    }
    if (section == kShnAbsolute) {
        *address = value;
        return true;
    }
    struct Place {
        int index;
        uint32_t base, offset, size;
    };
    const Place places[] = {{layout.codeIndex, out.codeAddress, 0, layout.codeSize},
                            {layout.dataIndex, out.dataAddress, 0, layout.dataSize},
                            {layout.zeroIndex, out.dataAddress, layout.zeroOffset, layout.zeroSize}};
    for (const Place& place : places) {
        if (place.index < 0 || section != place.index)
            continue;
        if (value > place.size)
            return false;
        *address = place.base + place.offset + value;
        return true;
    }
    return fail("Program relocation table has an undefined symbol.");
}

bool loadRelocatable(const Image& f, uint32_t shoff, uint32_t shnum, Loading* out)
{
    if (!within(shoff, static_cast<uint64_t>(shnum) * kElfSectionHeaderBytes, f.size))
        return false;
    RelocatableLayout layout;
    int symbolsIndex = -1, relIndex = -1;
    Section code{}, data{}, symbols{}, rel{}, bss{};
    // Sections are chosen by type and flags, not by name. If several sections match a kind, the
    // last one in the table wins.
    for (uint32_t i = 0; i < shnum; ++i) {
        Section s = sectionAt(f, shoff, i);
        const int index = static_cast<int>(i);
        if (s.type == kShtProgbits && (s.flags & kShfExecinstr)) {
            code = s;
            layout.codeIndex = index;
        } else if (s.type == kShtProgbits && (s.flags & kShfWrite)) {
            data = s;
            layout.dataIndex = index;
        } else if (s.type == kShtSymtab) {
            symbols = s;
            symbolsIndex = index;
        } else if (s.type == kShtNobits && (s.flags & kShfWrite)) {
            bss = s;
            layout.zeroIndex = index;
        } else if (s.type == kShtRel) {
            rel = s;
            relIndex = index;
        }
    }
    const bool haveData = layout.dataIndex >= 0, haveBss = layout.zeroIndex >= 0;
    // A program needs code, a symbol table and a relocation table, plus at least one of
    // initialised or zero-initialised data.
    if (layout.codeIndex < 0 || symbolsIndex < 0 || relIndex < 0 || !(haveData || haveBss))
        return false;
    // Every section's bytes lie in the file; blocks stay within the limit.
    for (const Section* s : {&code, &symbols, &rel})
        if (!within(s->offset, s->size, f.size) || s->size > kProgramMaxBlockBytes)
            return false;
    if (haveData && (!within(data.offset, data.size, f.size) || data.size > kProgramMaxBlockBytes))
        return false;
    if (code.size == 0 || symbols.size % kElfSymbolBytes != 0 || rel.size % kElfRelBytes != 0 ||
        (haveBss && (bss.size > kProgramMaxBlockBytes || bss.align > kProgramMaxBlockBytes)))
        return false;
    const uint8_t* symtab = f.p + symbols.offset;
    const uint32_t symbolCount = symbols.size / kElfSymbolBytes;

    // The zero part: its section behind the data, and the common symbols
    // (each rounded up to 4) behind it, which an object file does not place
    // in any section.
    layout.codeSize = code.size;
    layout.dataSize = haveData ? data.size : 0;
    // With 10 data bytes and a zero section aligned to 8, the zero section starts at 16.
    layout.zeroOffset = static_cast<uint32_t>(haveBss ? roundUp(layout.dataSize, bss.align) : layout.dataSize);
    layout.zeroSize = haveBss ? bss.size : 0;
    uint64_t used = static_cast<uint64_t>(layout.zeroOffset) + layout.zeroSize;
    layout.commonsUsed = static_cast<uint32_t>(used);
    // This sizing rounds each common symbol up to 4 but ignores its own alignment; symbolAddress
    // checks each placement against the block size anyway.
    for (uint32_t i = 0; i < symbolCount; ++i)
        if (rd16(symtab + i * kElfSymbolBytes + 14) == kShnCommon)
            used += roundUp(rd32(symtab + i * kElfSymbolBytes + 8), 4);
    if (used > kProgramMaxBlockBytes)
        return false;

    out->codeSize = code.size;
    out->code = static_cast<uint8_t*>(mfcKernel_alloc(code.size));
    out->dataSize = static_cast<uint32_t>(used);
    // At least one byte is always requested, so a program with no data bytes still gets a non-null
    // data block.
    out->data = static_cast<uint8_t*>(mfcKernel_alloc(out->dataSize ? out->dataSize : 1));
    // The symbols are copied: placing a common symbol changes its entry.
    auto* syms = static_cast<uint8_t*>(mfcKernel_alloc(symbols.size ? symbols.size : 1));
    // On failure the code and data blocks stay in out, and mfcProgram_loadImage frees them.
    if (!out->code || !out->data || !syms) {
        mfcKernel_free(syms);
        return false;
    }
    std::memcpy(out->code, f.p + code.offset, code.size);
    mhSys_flushCache();
    // Zeroing the whole block first leaves the zero-initialised section and the common area
    // cleared; only the data section's bytes are copied over it.
    std::memset(out->data, 0, out->dataSize);
    if (haveData)
        std::memcpy(out->data, f.p + data.offset, data.size);
    std::memcpy(syms, symtab, symbols.size);
    // This comes before any relocation because symbol addresses are built from out's codeAddress
    // and dataAddress.
    settleAddresses(out);

    // The relocations are REL entries: the addend is the word being patched.
    bool ok = true;
    const uint8_t* relocs = f.p + rel.offset;
    for (uint32_t i = 0; ok && i < rel.size / kElfRelBytes; ++i) {
        uint32_t offset = rd32(relocs + i * kElfRelBytes);
        uint32_t info = rd32(relocs + i * kElfRelBytes + 4);
        // The low 8 bits are the relocation type and the upper 24 bits the symbol index.
        uint32_t type = info & 0xFF;
        uint32_t symbol = info >> 8;
        if (type != kRelArmPc24 && type != kRelArmAbs32) {
            MFC_REPORT("Program relocation table has an undefined type.", MD_ERR_ERROR);
            ok = false;
            break;
        }
        // Every patched word must lie entirely inside the code block, and the symbol must exist in
        // the table.
        if (!within(offset, 4, out->codeSize) || symbol >= symbolCount) {
            ok = false;
            break;
        }
        uint8_t* sym = syms + symbol * kElfSymbolBytes;
        uint8_t* word = out->code + offset;
        if (type == kRelArmPc24) {
            // A branch within the code: only to a function of the code section.
            if ((sym[12] & 0x0F) != kSttFunc)
                continue;
            const uint32_t value = rd32(sym + 4);
            if (rd16(sym + 14) != layout.codeIndex || value >= out->codeSize || value % 4 != 0) {
                ok = false;
                break;
            }
            uint32_t w = rd32(word);
            // Sign-extends the 24-bit word offset. Worked through: low bits 0xFFFFFE are -2; a
            // target at 0x40 from offset 0x10 adds (0x40 - 0x10) / 4 = 12, giving 10, and the top
            // byte is kept.
            int32_t field = static_cast<int32_t>((w & 0x00FFFFFF) << 8) >> 8;
            field += (static_cast<int32_t>(value) - static_cast<int32_t>(offset)) / 4;
            wr32(word, (w & 0xFF000000) | (static_cast<uint32_t>(field) & 0x00FFFFFF));
            continue;
        }
        uint32_t address = 0;
        ok = symbolAddress(sym, layout, *out, &address);
        if (ok)
            wr32(word, rd32(word) + address);
    }
    mfcKernel_free(syms);
    return ok;
}

// ---- executable programs ---------------------------------------------------------------

bool loadExecutable(const Image& f, uint32_t phoff, uint32_t phnum, Loading* out)
{
    if (!within(phoff, static_cast<uint64_t>(phnum) * kElfProgramHeaderBytes, f.size))
        return false;
    const uint8_t* dyn = nullptr;
    uint32_t dynSize = 0;
    for (uint32_t i = 0; i < phnum; ++i) {
        const uint8_t* h = f.p + phoff + i * kElfProgramHeaderBytes;
        // These are ELF32 program header fields: p_type, p_offset, p_filesz, p_memsz and p_flags.
        uint32_t type = rd32(h), offset = rd32(h + 4), fileSize = rd32(h + 16), memSize = rd32(h + 20);
        uint32_t flags = rd32(h + 24);
        if (type == kPtDynamic) {
            if (!within(offset, fileSize, f.size))
                return false;
            dyn = f.p + offset;
            dynSize = fileSize;
            continue;
        }
        if (type != kPtLoad)
            continue;
        bool code = (flags & kPfExecute) != 0;
        // An executable segment is read in full at memSize bytes. A data segment reads only
        // fileSize bytes and the rest stays zero from the memset.
        uint32_t readBytes = code ? memSize : fileSize;
        if (memSize == 0 || memSize > kProgramMaxBlockBytes || readBytes > memSize ||
            !within(offset, readBytes, f.size))
            return false;
        uint8_t*& block = code ? out->code : out->data;
        if (block)
            return false;  // one code and one data segment: never a block twice
        block = static_cast<uint8_t*>(mfcKernel_alloc(memSize));
        if (!block)
            return false;
        std::memset(block, 0, memSize);
        std::memcpy(block, f.p + offset, readBytes);
        (code ? out->codeSize : out->dataSize) = memSize;
        if (code)
            mhSys_flushCache();
    }
    // Both an executable segment and a data segment are required, whether or not the image has a
    // dynamic segment.
    if (!out->code || !out->data)
        return false;
    settleAddresses(out);
    if (!dyn)
        return true;
    uint32_t tableOffset = 0, tableSize = 0;
    bool haveTable = false;
    // Dynamic entries are 8-byte tag and value pairs, read until a zero tag or the end of the
    // segment.
    for (uint32_t at = 0; at + 8 <= dynSize; at += 8) {
        int32_t tag = static_cast<int32_t>(rd32(dyn + at));
        uint32_t value = rd32(dyn + at + 4);
        if (tag == 0)
            break;
        if (tag == kDtRel) {
            tableOffset = value;
            haveTable = true;
        } else if (tag == kDtRelSize) {
            tableSize = value;
        } else if (tag == kDtRelEntry && value != kElfRelBytes) {
            return false;
        }
    }
    // The relocation table's offset is measured inside the dynamic segment, not the file, and the
    // table must hold at least one entry.
    if (!haveTable || tableSize / kElfRelBytes == 0 || !within(tableOffset, tableSize, dynSize))
        return false;
    uint8_t* base = out->code;
    uint32_t baseSize = out->codeSize;
    for (uint32_t i = 0; i < tableSize / kElfRelBytes; ++i) {
        const uint8_t* e = dyn + tableOffset + i * kElfRelBytes;
        uint32_t offset = rd32(e);
        uint8_t type = e[4];
        uint8_t selector = e[5];
        // A base entry sets which block the following add entries patch: selector 1 picks code and
        // 2 picks data. Any other selector keeps the current block.
        if (type == kExecRelBase) {
            if (selector == 1) {
                base = out->code;
                baseSize = out->codeSize;
            } else if (selector == 2) {
                base = out->data;
                baseSize = out->dataSize;
            }
            continue;
        }
        if (type != kExecRelAdd)
            return fail("Program relocation table has an undefined type.");
        // Offsets into the data are link addresses (data at 0x20000000).
        uint32_t at = (base == out->data) ? offset - kExecDataLinkAddress : offset;
        if (base == out->data && offset < kExecDataLinkAddress)
            return false;
        if (!within(at, 4, baseSize))
            return false;
        uint32_t add = 0;
        if (selector == 1)
            add = out->codeAddress;
        else if (selector == 2)
            add = out->dataAddress - kExecDataLinkAddress;
        else
            return fail("Program relocation table has an undefined symbol.");
        wr32(base + at, rd32(base + at) + add);
    }
    return true;
}

// Code of this machine can be called: a 32-bit little-endian ARM build.
constexpr bool kRunsArmCode =
#if defined(__arm__) && !defined(__aarch64__) && defined(__ARMEL__)
    true;
#else
    false;
#endif
}  // namespace

void mfcDll_init() {}

void mfcDll_term() {}

int mfcProgram_loadImage(const uint8_t* pImage, uint32_t nSize, uint32_t nCodeAddress, uint32_t nDataAddress,
                         MD_PROGRAM* pOut)
{
    // Anything shorter than an ELF header is rejected before any field is read.
    if (!pImage || !pOut || nSize < kElfHeaderBytes)
        return 0;
    const Image f{pImage, nSize};
    // ELF32, little-endian, ARM.
    if (std::memcmp(pImage,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        pImage[4] != 1 || pImage[5] != 1 || rd16(pImage + 18) != kElfMachineArm)
        return 0;
    const uint16_t type = rd16(pImage + 16);
    // These are ELF32 header offsets: e_phoff at 28, e_shoff at 32, e_phnum at 44 and e_shnum at
    // 48.
    const uint32_t phoff = rd32(pImage + 28), shoff = rd32(pImage + 32);
    const uint16_t phnum = rd16(pImage + 44), shnum = rd16(pImage + 48);
    if (shnum == 0 || !within(shoff, kElfSectionHeaderBytes, nSize))
        return 0;
    const uint8_t* sh0 = pImage + shoff;
    // The null section header at index 0 carries program metadata: its alignment word marks Thumb
    // code and its entry-size word holds the two version numbers.
    const bool thumb = rd32(sh0 + 32) == kThumbAlignMark;
    const uint32_t versions = rd32(sh0 + 36);

    Loading out;
    out.codeAddress = nCodeAddress;
    out.dataAddress = nDataAddress;
    // Only when both requested addresses are 0 does settleAddresses pick the addresses itself;
    // otherwise relocation uses the caller's addresses.
    out.chooseAddresses = nCodeAddress == 0 && nDataAddress == 0;
    bool ok = false;
    if (type == kElfTypeRelocatable)
        ok = loadRelocatable(f, shoff, shnum, &out);
    else if (type == kElfTypeExecutable)
        ok = loadExecutable(f, phoff, phnum, &out);
    if (!ok) {
        mfcKernel_free(out.code);
        mfcKernel_free(out.data);
        return 0;
    }
    *pOut = MD_PROGRAM{};
    pOut->pCode = out.code;
    pOut->pData = out.data;
    pOut->nCodeSize = out.codeSize;
    pOut->nDataSize = out.dataSize;
    pOut->nCodeAddress = out.codeAddress;
    pOut->nDataAddress = out.dataAddress;
    // The init address is the start of the code block, with bit 0 set for Thumb entry.
    pOut->nInitAddress = out.codeAddress + (thumb ? 1 : 0);
    // The low half of the versions word is the program's version and the high half the version it
    // requires.
    pOut->nVersion = static_cast<uint16_t>(versions & 0xFFFF);
    pOut->nRequiredVersion = static_cast<uint16_t>(versions >> 16);
    // Only code of this machine, relocated for the blocks' own addresses, is
    // ever called; elsewhere a program is parsed and relocated only.
    const bool ownAddresses = out.codeAddress == reinterpret_cast<uintptr_t>(out.code);
    pOut->pfnInit = (kRunsArmCode && ownAddresses)
                        ? reinterpret_cast<MD_APP_INIT>(reinterpret_cast<uintptr_t>(out.code) + (thumb ? 1 : 0))
                        : nullptr;
    return 1;
}

int mfcProgram_load(const MD_WCHAR* pcszPath, MD_PROGRAM* pOut)
{
    MD_FILE* file = pcszPath ? mfcFile_open(pcszPath, kFileModeRead) : nullptr;
    if (!file)
        return 0;
    MD_ELEM_INFO state{};
    uint8_t* bytes = nullptr;
    // The file may be at most twice the block limit, so that both blocks can reach it.
    bool ok = mfcFile_getState(file, &state) && state.nSize <= kProgramMaxBlockBytes * 2;
    if (ok) {
        bytes = static_cast<uint8_t*>(mfcKernel_alloc(state.nSize ? state.nSize : 1));
        ok = bytes && mfcFile_read(file, bytes, static_cast<int32_t>(state.nSize)) == static_cast<int32_t>(state.nSize);
    }
    mfcFile_close(file);
    // Passing 0 for both addresses lets the loader choose them. The file bytes can be freed
    // afterwards because the program's blocks are separate allocations.
    int loaded = ok ? mfcProgram_loadImage(bytes, state.nSize, 0, 0, pOut) : 0;
    mfcKernel_free(bytes);
    return loaded;
}

// Frees both blocks and clears the pointers; the other MD_PROGRAM fields keep their values.
int mfcProgram_unload(MD_PROGRAM* pProgram)
{
    if (!pProgram)
        return 0;
    mfcKernel_free(pProgram->pCode);
    mfcKernel_free(pProgram->pData);
    pProgram->pCode = pProgram->pData = nullptr;
    return 1;
}

// ---- modules ----------------------------------------------------------------------------

namespace {
constexpr uint32_t kModuleMagic = 0x444C4C20;  // "DLL "

// One loaded module, linked into g_modules. nMagic is checked by resolveModule and cleared in
// dropModule just before the memory is freed.
struct Module {
    Module* pNext;
    uint32_t nMagic;
    MD_HANDLE hDll;
    MD_WCHAR szName[kProcessNameUnits];
    int32_t nRefCount;
    MD_HANDLE hApp;
    const MD_DLL_EXPORT* pExports;  // filled in by the module (MD_EVENT_MODULE_EXPORTS)
    MD_HANDLE hProc;
    MD_HANDLE hSavedProc;  // the caller's current process while inside
};

Module* g_modules;

Module* resolveModule(MD_HANDLE h)
{
    // Handles are resolved through the handle table, and the magic check then rejects handles that
    // do not belong to modules.
    auto* m = static_cast<Module*>(mfcHandle_peek(h));
    if (!m || m->nMagic != kModuleMagic) {
        MFC_REPORT("hDll is not valid handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return m;
}

// The name runs from after the last '/' or ':' up to the first '.', cut to kProcessNameUnits - 1
// units: "a:/dir/Foo.dll" gives "Foo".
void moduleName(MD_WCHAR* out, const MD_WCHAR* path)
{
    const MD_WCHAR* start = path;
    for (const MD_WCHAR* p = path; *p; ++p)
        if (*p == u'/' || *p == u':')
            start = p + 1;
    int n = 0;
    for (const MD_WCHAR* p = start; *p && *p != u'.' && n < kProcessNameUnits - 1; ++p)
        out[n++] = *p;
    out[n] = 0;
}

void dropModule(Module* m)
{
    // Unlinks m wherever it is in the list, then releases its handle and memory.
    for (Module** p = &g_modules; *p; p = &(*p)->pNext)
        if (*p == m) {
            *p = m->pNext;
            break;
        }
    mfcHandle_free(m->hDll);
    m->nMagic = 0;
    mfcKernel_free(m);
}
}  // namespace

MD_HANDLE mfcDll_load(const MD_WCHAR* pcszPath)
{
    if (!pcszPath) {
        MFC_REPORT("Could not load the DLL", MD_ERR_ERROR);
        return 0;
    }
    MD_WCHAR name[kProcessNameUnits];
    moduleName(name, pcszPath);
    // Modules are shared by name, compared without regard to case, so two different paths to the
    // same file name give one module with a higher count.
    for (Module* m = g_modules; m; m = m->pNext)
        if (mfcWStr_icmp(m->szName, name) == 0) {
            ++m->nRefCount;
            return m->hDll;
        }
    auto* m = static_cast<Module*>(mfcKernel_alloc(sizeof(Module)));
    if (!m) {
        MFC_REPORT("No more available DLL", MD_ERR_MEMORY_FULL);
        return 0;
    }
    std::memset(m, 0, sizeof(*m));
    m->nMagic = kModuleMagic;
    m->nRefCount = 1;
    mfcWStr_cpy(m->szName, name);
    m->hDll = mfcHandle_alloc(m);
    if (!m->hDll) {
        mfcKernel_free(m);
        MFC_REPORT("No more available DLL handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // The module is linked before its application is created, and the failure path below unlinks
    // it through dropModule.
    m->pNext = g_modules;
    g_modules = m;
    // The program runs as a module process only where its code can run.
    m->hApp = mfcApp_createFromFile(pcszPath, -1, 0, 0);
    m->hProc = m->hApp ? mfcApp_getProcess(m->hApp, 0) : 0;
    auto init = m->hProc ? reinterpret_cast<MD_APP_INIT>(mfcProcess_getInfo(m->hProc, MD_INFO_INIT)) : nullptr;
    // The program's init routine receives the API table and returns the event handler; without a
    // handler the module is torn down.
    MD_EVENT_HANDLER handler = init ? init(mfcApiTable) : nullptr;
    if (!handler) {
        if (m->hApp)
            mfcApp_terminate(m->hApp, 0, 0);
        dropModule(m);
        MFC_REPORT("Could not load the DLL", MD_ERR_ERROR);
        return 0;
    }
    // The handler is given the address of pExports to fill in; the table it names is read by
    // mfcDll_getSymbol until an entry with a null name.
    handler(MD_EVENT_MODULE_EXPORTS, reinterpret_cast<intptr_t>(&m->pExports), 0);
    return m->hDll;
}

int mfcDll_unload(MD_HANDLE hDll)
{
    Module* m = resolveModule(hDll);
    if (!m)
        return 0;
    // Only the last unload terminates the application and frees the module.
    if (--m->nRefCount > 0)
        return 1;
    mfcApp_terminate(m->hApp, 0, 0);
    dropModule(m);
    return 1;
}

const MD_DLL_EXPORT* mfcDll_getExports(MD_HANDLE hDll)
{
    Module* m = resolveModule(hDll);
    return m ? m->pExports : nullptr;
}

void* mfcDll_getSymbol(MD_HANDLE hDll, const char* pcszName)
{
    Module* m = resolveModule(hDll);
    if (!m)
        return nullptr;
    // Linear search with an exact byte comparison; a null name or an absent table ends at the
    // report below.
    for (const MD_DLL_EXPORT* e = m->pExports; pcszName && e && e->pcszName; ++e)
        if (mfcStr_cmp(e->pcszName, pcszName) == 0)
            return e->pAddress;
    MFC_REPORT("Could not find symbol name", MD_ERR_INVALID_PARAM);
    return nullptr;
}

int mfcDll_enter(MD_HANDLE hDll)
{
    Module* m = resolveModule(hDll);
    if (!m)
        return 0;
    // Only one saved process is kept per module, so a second enter before leave replaces the first
    // one saved.
    m->hSavedProc = mfcProcess_getCurrent();
    mfcProcess_setCurrent(m->hProc);
    return 1;
}

int mfcDll_leave(MD_HANDLE hDll)
{
    Module* m = resolveModule(hDll);
    if (!m)
        return 0;
    mfcProcess_setCurrent(m->hSavedProc);
    return 1;
}
