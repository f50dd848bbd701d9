// Files for the player's file source: a regular file opened for reading, read from and moved
// about in by byte positions. POSIX stdio in platform/posix/, the Windows file API in
// platform/win32/.
#pragma once

#include <cstdint>

namespace tolv
{

struct SystemFile;  // an open file; owned by this layer until CloseSystemFile

// Opens the file at `path` (8-bit characters, as the system takes them) for reading and puts
// its length in bytes in `size`. Null when it cannot be opened, and also when it is no regular
// file: a pipe or a device has no length to load by.
SystemFile *OpenSystemFile(const char *path, int64_t *size);
// Reads up to `count` bytes from the file's position into `destination` and moves the position
// past them. Returns the bytes read: fewer than asked at the end of the file or on an error.
int64_t ReadSystemFile(SystemFile *file, void *destination, int64_t count);
// Moves the position to `position` bytes from the start. Nonzero on success.
int SeekSystemFile(SystemFile *file, int64_t position);
// Closes the file; null does nothing.
void CloseSystemFile(SystemFile *file);

}  // namespace tolv
