/*
 * Off the device the board I/O hooks do nothing, and util_print writes each formatted log line to
 * standard error.
 */
#include "platform/util_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int util_ioInit()
{
    return 0;
}

void util_ioSet(int, int) {}

void util_ioExit() {}

void util_print(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the untruncated length, so a 3000-character message is cut to 2046
    // characters and the line break then goes inside the buffer.
    if (static_cast<size_t>(length) > sizeof line - 2)
        length = static_cast<int>(sizeof line - 2);
    line[length] = '\n';
    // One write() per line keeps lines of concurrent threads whole.
    ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(length) + 1);
    (void)ignored;
}
