// The memory, resource and file sources. A source never reports a failure: one that cannot be
// found or opened delivers nothing, and the loader then fails on the zeros it reads.
#include "player/sources.h"

#include "platform/files.h"
#include "platform/resources.h"

#include <cstring>

namespace tolv
{

// [SECTION] Memory

static void OpenMemory(SourceState &s, const void *address)
{
    s.base = static_cast<const uint8_t *>(address);
}

// A read cut at the end still moves the position by the full count, so that a later relative
// seek counts from where the file would have been; the seek brings it back to the end.
static void ReadMemory(SourceState &s, void *destination, int64_t count)
{
    if (s.base == nullptr || count <= 0)
        return;
    const int64_t end = s.pos + count;
    const int64_t bytes = end >= s.size ? s.size - s.pos : count;
    if (bytes <= 0)
        return;
    std::memcpy(destination, s.base + s.pos, size_t(bytes));
    s.pos = end;
}

// Never below the start: a corrupt instrument header size could ask for that.
static void SeekMemory(SourceState &s, int64_t distance, int method)
{
    int64_t position = method == 0 ? distance : s.pos + distance;
    if (position > s.size)
        position = s.size;
    if (position < 0)
        position = 0;
    s.pos = position;
}

static void CloseNothing(SourceState &) {}

const InputSource memory_source = {OpenMemory, ReadMemory, SeekMemory, CloseNothing};

// [SECTION] Resource

// The entry of that name in the registered table, or null.
static const ResourceEntry *FindResource(const SourceState &s, const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < s.resource_count; i++)
    {
        if (s.resources[i].name != nullptr && std::strcmp(s.resources[i].name, name) == 0)
            return &s.resources[i];
    }
    return nullptr;
}

// The registered table first, then the resources of the executable module the caller named in
// size_or_module (which the start put in the source's size; 0 names the program itself). That
// argument has 32 bits: on 64-bit Windows only the program itself can be named. A name below
// 0x10000 is an integer resource identifier, which only the executable's resources know. A
// resource that does not exist has size 0 and no data, so every read delivers nothing.
static void OpenResource(SourceState &s, const void *name)
{
    const bool is_number = reinterpret_cast<uintptr_t>(name) < 0x10000;
    const ResourceEntry *entry =
        is_number ? nullptr : FindResource(s, static_cast<const char *>(name));
    s.pos = 0;
    if (entry != nullptr)
    {
        s.base = entry->data;
        s.size = entry->data != nullptr ? entry->size : 0;
        return;
    }
    const void *module = reinterpret_cast<const void *>(uintptr_t(uint32_t(s.size)));
    uint32_t size = 0;
    s.base = FindModuleResource(module, static_cast<const char *>(name), &size);
    s.size = s.base != nullptr ? size : 0;
}

const InputSource resource_source = {OpenResource, ReadMemory, SeekMemory, CloseNothing};

// [SECTION] File

// The size is taken at open so that the loader can tell how much a sample can still have.
// Only regular files have one: a pipe or device delivers nothing, so its load fails cleanly
// instead of loading a module whose samples were all cut to nothing.
static void OpenFile(SourceState &s, const void *path)
{
    s.size = 0;
    s.pos = 0;
    s.file = OpenSystemFile(static_cast<const char *>(path), &s.size);
}

static void ReadFile(SourceState &s, void *destination, int64_t count)
{
    if (s.file == nullptr || count <= 0)
        return;
    const int64_t got = ReadSystemFile(s.file, destination, count);
    s.pos += got;
    if (got < count)
        s.pos = s.size > s.pos ? s.size : s.pos;
}

static void SeekFile(SourceState &s, int64_t distance, int method)
{
    if (s.file == nullptr)
        return;
    int64_t position = method == 0 ? distance : s.pos + distance;
    if (position < 0)
        position = 0;
    if (SeekSystemFile(s.file, position))
        s.pos = position;
}

static void CloseFile(SourceState &s)
{
    CloseSystemFile(s.file);
    s.file = nullptr;
}

const InputSource file_source = {OpenFile, ReadFile, SeekFile, CloseFile};

// [SECTION] Bytes left

int64_t SourceRemaining(const SourceState &s)
{
    const int64_t left = s.size - s.pos;
    return left > 0 ? left : 0;
}

}  // namespace tolv
