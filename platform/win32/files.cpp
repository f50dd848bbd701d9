// Files over the Windows file API: CreateFileA for sequential reading, ReadFile, and
// SetFilePointerEx for the absolute moves the loader makes.
#include "platform/files.h"

#include <new>

#include <windows.h>

namespace tolv
{

struct SystemFile
{
    HANDLE handle;
};

SystemFile *OpenSystemFile(const char *path, int64_t *size)
{
    *size = 0;
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // Only a disk file has a length: a pipe, console or device is refused as on Linux.
    LARGE_INTEGER length;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length))
    {
        CloseHandle(handle);
        return nullptr;
    }
    SystemFile *file = new (std::nothrow) SystemFile{handle};
    if (file == nullptr)
    {
        CloseHandle(handle);
        return nullptr;
    }
    *size = length.QuadPart;
    return file;
}

int64_t ReadSystemFile(SystemFile *file, void *destination, int64_t count)
{
    if (file == nullptr || count <= 0)
        return 0;
    // In pieces of 1 GiB: ReadFile takes at most 4 GiB - 1 at a time.
    int64_t done = 0;
    auto *to = static_cast<uint8_t *>(destination);
    while (done < count)
    {
        const int64_t left = count - done;
        const DWORD ask = left > 0x40000000 ? 0x40000000 : DWORD(left);
        DWORD got = 0;
        if (!ReadFile(file->handle, to + done, ask, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    return done;
}

int SeekSystemFile(SystemFile *file, int64_t position)
{
    if (file == nullptr)
        return 0;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) != FALSE;
}

void CloseSystemFile(SystemFile *file)
{
    if (file == nullptr)
        return;
    CloseHandle(file->handle);
    delete file;
}

}  // namespace tolv
