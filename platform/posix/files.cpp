// Files over C stdio, with fstat to tell regular files (which have a length) from the rest.
#include "platform/files.h"

#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace tolv
{

// Opaque handle around the stdio stream; made by a successful open and freed only by
// CloseSystemFile.
struct SystemFile
{
    FILE *stream;
};

SystemFile *OpenSystemFile(const char *path, int64_t *size)
{
    *size = 0;
    FILE *stream = std::fopen(path, "rb");
    if (stream == nullptr)
        return nullptr;
    struct stat info;
    // fstat on the opened stream checks that same file; pipes and devices fail S_ISREG and are
    // refused, having no length.
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
    {
        std::fclose(stream);
        return nullptr;
    }
    // Allocation failure returns null instead of throwing, so the stream is closed here.
    SystemFile *file = new (std::nothrow) SystemFile{stream};
    if (file == nullptr)
    {
        std::fclose(stream);
        return nullptr;
    }
    *size = info.st_size;
    return file;
}

int64_t ReadSystemFile(SystemFile *file, void *destination, int64_t count)
{
    // A null file or non-positive count returns 0, so the size_t cast never sees a negative count.
    if (file == nullptr || count <= 0)
        return 0;
    return int64_t(std::fread(destination, 1, size_t(count), file->stream));
}

int SeekSystemFile(SystemFile *file, int64_t position)
{
    return file != nullptr && fseeko(file->stream, off_t(position), SEEK_SET) == 0;
}

void CloseSystemFile(SystemFile *file)
{
    if (file == nullptr)
        return;
    std::fclose(file->stream);
    delete file;
}

}  // namespace tolv
