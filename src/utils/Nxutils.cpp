/*
 * Removes a file by path with unlink(2); a null path fails without calling it.
 */
#include "Nxutils.h"

#include <unistd.h>

bool UnlinkFile(const char* path)
{
    return path && ::unlink(path) == 0;
}
