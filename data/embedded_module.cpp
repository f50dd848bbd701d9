// The song compiled into the program: the assembler includes the bytes of data/song.xm as
// they stand (CMake passes the file's path and rebuilds this object when the file changes),
// so no source carries the module as text and its length is whatever the composer wrote.
#include "data/embedded_module.h"

#include "platform/resources.h"
#include "player/live/player.h"

#ifndef TOLV_SONG_PATH
#error "TOLV_SONG_PATH must name data/song.xm"
#endif

// The assembler text reads best one directive a line, as written here.
// clang-format off
// Symbols carry the C prefix of the target ("_" on 32-bit Windows, none elsewhere).
#define TOLV_TEXT(x)   #x
#define TOLV_STRING(x) TOLV_TEXT(x)
#define TOLV_SYMBOL(name) TOLV_STRING(__USER_LABEL_PREFIX__) #name

#if defined(__ELF__)
// ELF: read-only data, with each symbol's type and size for the debugger and the linker.
#define TOLV_RODATA         ".pushsection .rodata\n"
#define TOLV_END_RODATA     ".popsection\n"
#define TOLV_OBJECT(name, size)                                                                  \
    ".type " TOLV_SYMBOL(name) ", @object\n"                                                     \
    ".size " TOLV_SYMBOL(name) ", " size "\n"
#elif defined(__wasm__)
// WebAssembly (the web build): a data section of its own, named as the compiler names those of
// read-only data; the sections that follow name themselves.
#define TOLV_RODATA         ".section .rodata.tolv_embedded_module,\"\",@\n"
#define TOLV_END_RODATA     ""
#define TOLV_OBJECT(name, size)                                                                  \
    ".type " TOLV_SYMBOL(name) ", @object\n"                                                     \
    ".size " TOLV_SYMBOL(name) ", " size "\n"
#else
// PE/COFF (Windows): read-only data lives in .rdata; there is no section stack, so the text
// section is named again after it, and symbols have no ELF type or size.
#define TOLV_RODATA             ".section .rdata, \"dr\"\n"
#define TOLV_END_RODATA         ".text\n"
#define TOLV_OBJECT(name, size) ""
#endif

asm(TOLV_RODATA
    ".balign 16\n"
    ".globl " TOLV_SYMBOL(embedded_module) "\n"
    TOLV_SYMBOL(embedded_module) ":\n"
    ".incbin \"" TOLV_SONG_PATH "\"\n"
    ".Lembedded_module_end:\n"
    TOLV_OBJECT(embedded_module, ".Lembedded_module_end - " TOLV_SYMBOL(embedded_module))
    ".balign 4\n"
    ".globl " TOLV_SYMBOL(embedded_module_size) "\n"
    TOLV_SYMBOL(embedded_module_size) ":\n"
    ".long .Lembedded_module_end - " TOLV_SYMBOL(embedded_module) "\n"
    TOLV_OBJECT(embedded_module_size, "4")
    TOLV_END_RODATA);
// clang-format on

namespace
{
tolv::ResourceEntry program_resources[1];
}

void RegisterProgramResources()
{
    // Where the executable carries the song among resources of its own (on Windows, from
    // song.rc), the player's resource source finds it there; elsewhere the table stands in.
    uint32_t size = 0;
    if (tolv::FindModuleResource(nullptr, SONG_RESOURCE, &size) != nullptr)
        return;
    program_resources[0] = {SONG_RESOURCE, embedded_module, embedded_module_size};
    tolv::SetResourceTable(program_resources, 1);
}
