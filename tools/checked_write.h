#pragma once
// Writing for the command-line tools: every write is checked, and a failure is reported as one
// line naming what could not be written and the system's reason.

#include <string_view>

// Writes all of bytes to fd, going on after short writes and interruptions: 0, or the errno.
int WriteAll(int fd, std::string_view bytes);

// Closes standard output, where a file system may report a failed write-back: 0, or the errno.
int CloseStandardOutput();

// Prints "TOOL: cannot write WHAT: REASON" on stderr.
void ReportCannotWrite(std::string_view tool, std::string_view what, int error);

// Writes bytes to path through a temporary file in path's folder that is then renamed over
// path, so path ends up holding either all of bytes or what it held before. A path naming
// something other than a regular file (a device, a pipe) is written directly. 0, or the errno.
int ReplaceFile(const char* path, std::string_view bytes);
