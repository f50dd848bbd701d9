// The song compiled into the program: the assembler includes the bytes of data/song.xm as
// they stand (CMake passes the file's path and rebuilds this object when the file changes),
// so no source carries the module as text and its length is whatever the composer wrote.
#include "data/embedded_module.h"

#include "player/player.h"

#ifndef TOLV_SONG_PATH
#error "TOLV_SONG_PATH must name data/song.xm"
#endif

asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl embedded_module\n"
    ".type embedded_module, @object\n"
    "embedded_module:\n"
    ".incbin \"" TOLV_SONG_PATH "\"\n"
    ".Lembedded_module_end:\n"
    ".size embedded_module, .Lembedded_module_end - embedded_module\n"
    ".balign 4\n"
    ".globl embedded_module_size\n"
    ".type embedded_module_size, @object\n"
    "embedded_module_size:\n"
    ".long .Lembedded_module_end - embedded_module\n"
    ".size embedded_module_size, 4\n"
    ".popsection\n");

namespace
{
ResourceEntry program_resources[1];
}

void RegisterProgramResources()
{
    program_resources[0] = {SONG_RESOURCE, embedded_module, embedded_module_size};
    SetResourceTable(program_resources, 1);
}
