// Fuzz target: the database file reader. The input is a whole .razo file on
// a host drive in a private folder; it is opened through the database
// manager and, when it opens, read through record sets, changed inside a
// transaction and closed again.
#include "doreriv/code/device/mdhostfile.h"
#include "doreriv/code/source/mfcdb.h"
#include "doreriv/code/source/mfckernel.h"
#include "fake_hooks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Path of the database file that every input overwrites; start() sets it once per process.
std::string g_dbFile;
std::string g_folder;

// Registered with atexit by start(); the error_code overload keeps a failed removal from throwing
// while the process exits.
void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// Runs once per process: it makes a private folder with a DB subfolder, maps fake drive C onto
// that folder, and only then initialises the kernel.
void start()
{
    char folder[] = "/tmp/kelp_db_fuzz_XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    g_folder = folder;
    std::atexit(removeFolder);
    const std::string root = std::string(folder) + "/";
    ::mkdir((root + "DB").c_str(), 0777);
    g_dbFile = root + "DB/F.razo";
    kelp::fake::reset();
    // Widened byte by byte, which keeps the ASCII temp path as it is; static, so it lives for the
    // whole process.
    static std::u16string wideRoot(root.begin(), root.end());
    kelp::fake::hooks().drives = {{'C', wideRoot, mdHostFile_create(0, nullptr)}};
    mfcKernel_init();
}

// Reads records 0 to count-1 into one reused buffer, and asks for the count again on every pass.
void readAll(MD_HANDLE set, int32_t recordLength)
{
    std::vector<uint8_t> buf(static_cast<size_t>(recordLength));
    for (int32_t i = 0; i < mfcRecSet_getCount(set); ++i)
        mfcRecSet_read(set, i, buf.data(), recordLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The comma expression runs start() once, on the first input only.
    static const bool started = (start(), true);
    (void)started;
    // Cleared for each input so that log lines do not pile up across runs.
    kelp::fake::hooks().logLines.clear();
    kelp::fake::hooks().logLevels.clear();
    // Truncating first means no bytes from a longer earlier input stay in the file.
    std::ofstream(g_dbFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    MD_HANDLE db = mfcDb_open(u"F");
    if (!db)
        return 0;
    const int32_t length = mfcDb_getRecordLength(db);
    // A file that opens must report a positive record length that is a multiple of 4; anything
    // else aborts, so the fuzzer records a crash.
    if (length <= 0 || length % 4 != 0)
        std::abort();
    mfcDb_getRecordCount(db);
    MD_HANDLE byId = mfcRecSet_create(db, nullptr);
    readAll(byId, length);
    // Only the first four fields are used, and the key's second member alternates 0, 1, 0, 1.
    for (int32_t f = 0; f < mfcDb_getFieldCount(db) && f < 4; ++f) {
        const MD_DB_SORT_KEY key{f, f % 2};
        MD_HANDLE sorted = mfcRecSet_create(db, &key);
        if (sorted) {
            readAll(sorted, length);
            MD_HANDLE field = mfcFieldData_create(sorted, f, 1);
            mfcFieldData_destroy(field);
            mfcRecSet_destroy(sorted);
        }
    }
    // Inside a transaction it inserts one record of 0x5A bytes and removes record 0. The input's
    // size parity then picks the ending: an odd size such as 7 commits and an even one rolls back,
    // so both paths get exercised.
    if (mfcRecSet_beginTransaction(byId)) {
        std::vector<uint8_t> record(static_cast<size_t>(length), 0x5A);
        mfcRecSet_insert(byId, record.data(), length);
        mfcRecSet_remove(byId, 0);
        if (size % 2)
            mfcRecSet_commit(byId);
        else
            mfcRecSet_rollback(byId);
        // Reads the set again after the transaction ends.
        readAll(byId, length);
    }
    mfcDb_close(db);
    return 0;
}
