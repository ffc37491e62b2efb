#pragma once

#include <sys/stat.h>

// Files created while this object lives are owner-only (the process's
// file-creation mask is 077 for that time), for files that hold keys and are
// written by someone else's code (QSettings, a child process started now).
// The mask is process-wide: files other threads make meanwhile only come out
// stricter.
class OwnerFileMask {
public:
    OwnerFileMask() : m_previous(::umask(S_IRWXG | S_IRWXO)) {}
    ~OwnerFileMask() { ::umask(m_previous); }
    OwnerFileMask(const OwnerFileMask&) = delete;
    OwnerFileMask& operator=(const OwnerFileMask&) = delete;

private:
    mode_t m_previous;
};
