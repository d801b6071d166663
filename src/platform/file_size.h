// The one question the file reader has to ask the operating system: is the
// opened file a regular file, and how long is it. Each platform answers it
// in its own file (file_size_posix.cpp, also for the browser's POSIX-like
// file system, and file_size_win32.cpp).
#pragma once

#include <cstdio>

// True, with `size` set, when `file` is a regular file (not a directory,
// device, pipe or the like); false when it is not or the platform cannot tell.
bool regularFileSize(std::FILE* file, long long& size);
