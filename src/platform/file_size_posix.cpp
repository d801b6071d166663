/*
 * Takes type and length from one fstat call; a false return leaves size untouched.
 */
#include "platform/file_size.h"

#include <sys/stat.h>

bool regularFileSize(std::FILE* file, long long& size) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<long long>(status.st_size);
    return true;
}
