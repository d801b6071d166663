/*
 * Turns the stream into its Win32 handle and sets size only after every check passes.
 */
#include "platform/file_size.h"

#include <io.h>
#include <windows.h>

bool regularFileSize(std::FILE* file, long long& size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION information;
    // A directory's handle also reports FILE_TYPE_DISK, so its attributes have to rule it out.
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle, &length)) return false;
    size = length.QuadPart;
    return true;
}
