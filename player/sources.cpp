// The memory, resource and file sources. A source never reports a failure: one that cannot be
// found or opened delivers nothing, and the loader then fails on the zeros it reads.
#include "player/sources.h"

#include "platform/files.h"
#include "platform/resources.h"

#include <cstring>

int64_t source_size;
int64_t source_pos;
const uint8_t *source_base;
SystemFile *source_file;
const InputSource *source;

static const ResourceEntry *resource_table;
static int resource_count;

// [SECTION] Memory

static void OpenMemory(const void *address)
{
    source_base = static_cast<const uint8_t *>(address);
}

// A read cut at the end still moves the position by the full count, so that a later relative
// seek counts from where the file would have been; the seek brings it back to the end.
static void ReadMemory(void *destination, int64_t count)
{
    if (source_base == nullptr || count <= 0)
        return;
    const int64_t end = source_pos + count;
    const int64_t bytes = end >= source_size ? source_size - source_pos : count;
    if (bytes <= 0)
        return;
    std::memcpy(destination, source_base + source_pos, size_t(bytes));
    source_pos = end;
}

// Never below the start: a corrupt instrument header size could ask for that.
static void SeekMemory(int64_t distance, int method)
{
    int64_t position = method == 0 ? distance : source_pos + distance;
    if (position > source_size)
        position = source_size;
    if (position < 0)
        position = 0;
    source_pos = position;
}

static void CloseNothing() {}

const InputSource memory_source = {OpenMemory, ReadMemory, SeekMemory, CloseNothing};

// [SECTION] Resource

void SetResourceTable(const ResourceEntry *table, int count)
{
    resource_table = table;
    resource_count = table != nullptr && count > 0 ? count : 0;
}

const ResourceEntry *FindResource(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < resource_count; i++)
    {
        if (resource_table[i].name != nullptr && std::strcmp(resource_table[i].name, name) == 0)
            return &resource_table[i];
    }
    return nullptr;
}

// The registered table first, then the resources of the executable module the caller named in
// size_or_module (which the start put in source_size; 0 names the program itself). That
// argument has 32 bits: on 64-bit Windows only the program itself can be named. A name below
// 0x10000 is an integer resource identifier, which only the executable's resources know. A
// resource that does not exist has size 0 and no data, so every read delivers nothing.
static void OpenResource(const void *name)
{
    const bool is_number = reinterpret_cast<uintptr_t>(name) < 0x10000;
    const ResourceEntry *entry =
        is_number ? nullptr : FindResource(static_cast<const char *>(name));
    source_pos = 0;
    if (entry != nullptr)
    {
        source_base = entry->data;
        source_size = entry->data != nullptr ? entry->size : 0;
        return;
    }
    const void *module = reinterpret_cast<const void *>(uintptr_t(uint32_t(source_size)));
    uint32_t size = 0;
    source_base = FindModuleResource(module, static_cast<const char *>(name), &size);
    source_size = source_base != nullptr ? size : 0;
}

const InputSource resource_source = {OpenResource, ReadMemory, SeekMemory, CloseNothing};

// [SECTION] File

// The size is taken at open so that the loader can tell how much a sample can still have.
// Only regular files have one: a pipe or device delivers nothing, so its load fails cleanly
// instead of loading a module whose samples were all cut to nothing.
static void OpenFile(const void *path)
{
    source_size = 0;
    source_pos = 0;
    source_file = OpenSystemFile(static_cast<const char *>(path), &source_size);
}

static void ReadFile(void *destination, int64_t count)
{
    if (source_file == nullptr || count <= 0)
        return;
    const int64_t got = ReadSystemFile(source_file, destination, count);
    source_pos += got;
    if (got < count)
        source_pos = source_size > source_pos ? source_size : source_pos;
}

static void SeekFile(int64_t distance, int method)
{
    if (source_file == nullptr)
        return;
    int64_t position = method == 0 ? distance : source_pos + distance;
    if (position < 0)
        position = 0;
    if (SeekSystemFile(source_file, position))
        source_pos = position;
}

static void CloseFile()
{
    CloseSystemFile(source_file);
    source_file = nullptr;
}

const InputSource file_source = {OpenFile, ReadFile, SeekFile, CloseFile};

// [SECTION] Choice

const InputSource *ChooseSource(uint32_t flags)
{
    if (flags & SOURCE_MEMORY)
        return &memory_source;
    if (flags & SOURCE_FILE)
        return &file_source;
    return &resource_source;
}

int64_t SourceRemaining()
{
    const int64_t left = source_size - source_pos;
    return left > 0 ? left : 0;
}
