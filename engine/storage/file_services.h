#pragma once

// The engine's small file services: the gzip compression queue for car-log
// files that passed their size limit, the thin file wrappers msFile_* that the
// storage and the system values use, and the log-file queries LogFile_*.
//
// Paths are device paths ("./data/x.bin", "/media/mmc-mmcblk1p1/..."): every
// wrapper maps them through zav::platform::DevicePaths, so a desktop run only
// touches its own root folder. File descriptors are plain POSIX descriptors.

#include <cstddef>
#include <cstdint>
#include <string>

// ---- compression --------------------------------------------------------

enum EN_COMP_COMMAND {
    COMP_CMD_VALUE = 1,  // a number (the boot session); no effect
    COMP_CMD_FILE = 2,   // compress the file at path into path + ".gz"
};

// One compression request.
struct COMP_COMMAND_s {
    int32_t command;
    char* path;      // command 2: allocated by the poster, freed by the consumer
    uint32_t value;  // command 1
};

// The queue holds at most this many requests; further posts are dropped,
// counted and logged.
inline constexpr size_t kCompQueueCapacity = 4096;

void Comp_postValue(uint32_t value);
void Comp_postFile(const char* path);
// Takes the oldest request and carries it out; returns 1 when there was one.
int Comp_process();
// Gzips path into path + ".gz" and removes path. The archive is streamed to a
// temporary file, every write and the close are checked, the file is synced
// and renamed, and only then is the original removed. 0 on success, -1 on
// failure (the original is then left in place and no partial archive stays).
int Comp_makeCompressFile(const char* path);

// The compression worker: takes one request per poll interval until the
// engine asks it to stop.
void CompressTask(void* unused);
void Comp_setPollIntervalMs(int ms);
void Comp_requestStop();
void Comp_clearStop();

size_t Comp_queueLength();
// Whether a compression of path waits in the queue.
bool Comp_isQueued(const char* path);
uint64_t Comp_droppedCount();
// Drops every queued request (engine reset).
void Comp_clearQueue();

// ---- file wrappers --------------------------------------------------------

// The host path of a device path (exposed for tests and benchmarks).
std::string msFile_hostPath(const char* devicePath);

int msFile_mkdir(const char* path);
int msFile_open(const char* path, int flags);
int msFile_read(int fd, void* buffer, int size);
int msFile_write(int fd, const void* data, int length);
int msFile_close(int fd);
// Creates a new file (fails if it exists), whole or not at all: the data is
// written under the temporary name path + kSaveFileTemporarySuffix, synced,
// renamed into place (never over a file of that name) and the folder synced.
// A power cut leaves no file or the whole one, at worst a temporary beside
// it, which the next start puts in place or removes (car_log_recovery.h).
// A name taken by anything (a link, a FIFO) is not written through. Returns the
// bytes written, 0 for length 0, or -1 (the temporary is removed again).
int msFile_saveFile(const char* path, const void* data, int length);
inline constexpr const char* kSaveFileTemporarySuffix = ".part";
// Comp_makeCompressFile writes <file>.gz under this temporary name, synced,
// then renames it and removes the file; a cut before the rename leaves the
// temporary beside the whole file, which the next start removes.
inline constexpr const char* kCompressedTemporarySuffix = ".gz.part";
// Syncs the folder that holds path (a device path), so that a file created,
// renamed or removed in it stays so through a power cut.
void msFile_syncFolderOf(const char* path);
// Replaces a file atomically: writes a temporary file beside it, syncs it and
// renames it over the old one. Returns the bytes written or -1.
int msFile_replaceFile(const char* path, const void* data, int length);
int msFile_rename(const char* oldPath, const char* newPath);
// Renames oldPath to newPath unless newPath exists (one step where the file
// system can; errno EEXIST when the name is taken). 0 or -1.
int msFile_renameNoReplace(const char* oldPath, const char* newPath);
int msFile_loadFile(const char* path, void* buffer, int size);
// File size in bytes, or -1 when the file cannot be examined.
int64_t msFile_getSize(const char* path);
int msFile_remove(const char* path);
// 1 when the path exists (file or folder).
int msFile_exists(const char* path);
// 1 when the SD card is mounted: the mount point exists and holds something
// (an empty mount-point folder is not a mounted card).
int msFile_sdCardMounted();

// ---- what a name on a medium is -------------------------------------------
//
// A name on a medium is a claim, not a fact: the storage writes, repairs,
// compresses and removes only its own files, regular files with one link,
// looked at without following a link and opened so that no FIFO or device
// can hold the task. Anything else under one of its names is left as it is.
enum EN_FILE_KIND {
    FILE_KIND_MISSING = 0,
    FILE_KIND_OWN,     // a regular file with one link
    FILE_KIND_LINKED,  // a regular file with another link: not one the logger made
    FILE_KIND_LINK,    // a symbolic link (never followed)
    FILE_KIND_FOLDER,
    FILE_KIND_FIFO,
    FILE_KIND_SOCKET,
    FILE_KIND_DEVICE,
    FILE_KIND_UNREADABLE,  // cannot be looked at (errno says why)
};
// What path (a device path) names, looked at without following a link;
// *size gets a regular file's size.
EN_FILE_KIND msFile_kindOf(const char* path, int64_t* size = nullptr);
// "a symbolic link", "a FIFO", "a folder", ... for log lines.
const char* msFile_kindText(EN_FILE_KIND kind);
// Opens path (O_RDONLY or O_RDWR) when it is the logger's own file and still
// the one looked at; never follows a link, never waits on a FIFO or device.
// -1 otherwise, *kind (when given) saying what is there (FILE_KIND_OWN with
// errno for a failed open of an own file).
int msFile_openOwn(const char* path, int flags, EN_FILE_KIND* kind = nullptr);
// Creates path, or empties it when it is the logger's own file, for writing
// (O_WRONLY). A name taken by anything else is not touched: -1, errno EEXIST.
int msFile_createOwn(const char* path);
// Removes path when it is the logger's own file; 0, or -1 (nothing removed).
int msFile_removeOwn(const char* path);

// Test seam: when set, every msFile_write and the whole-file writes ask it
// before writing; returning false makes the write fail as a full disk would
// (ENOSPC).
using FileWriteGate = bool (*)(const char* hostPath, size_t length);
void msFile_setWriteGate(FileWriteGate gate);
// 0 when a write of length bytes may go ahead, else -1 with errno ENOSPC.
int msFile_gateWrite(const char* hostPath, size_t length);

// ---- power-cut seam (tests, and desktop runs that ask for it) ---------------
//
// The writes that change a car log on its medium are counted in steps, from
// 1 over the whole process: msFile_saveFile's temporary create, its data and
// its rename; an extension's marker, its records, its count and the marker's
// removal; a repair's cut, count and removals. With a step chosen, the
// process is killed (SIGKILL) just before that step, as a cut of the supply
// would stop it; a step that writes data first writes half of its bytes, so
// the kill leaves a torn write. Every step is logged while a step is chosen
// ("write step N: <what> <path>"); 0 (the default) turns the seam off.
void msFile_setKillAtWriteStep(uint64_t step);
// Counts one step of the storage (what names it in the trace line). The
// data, length and offset of a step that writes bytes to fd (offset -1: at
// the file position) let the kill tear it.
void msFile_writeStep(const char* what, const std::string& hostPath, int fd = -1, const void* data = nullptr,
                      size_t length = 0, int64_t offset = -1);

int FS_copyFile(const char* source, const char* destination);

// ---- log-file queries -----------------------------------------------------

const char* LogFile_getFileExtension(const char* fileName);
int LogFile_getFileName(int kind, char* out, int target);
void LogFile_remove_data(int target);
