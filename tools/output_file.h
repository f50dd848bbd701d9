// Where xmrender's files go, so that nothing is ever lost: a file is written under a temporary
// name beside its target and renamed over it only once complete; a device, a FIFO or standard
// output is written in place and never removed; a symbolic link is followed to the file it
// names and stays a link; an existing file is replaced only when asked. Every write, sync,
// close and rename is checked, and the first failure is kept with the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolv
{

// One output being written.
struct OutputFile
{
    std::string shown;          // the name in messages: 'out.wav' in quotes, or standard output
    std::string target;         // the file renamed over at the end; "" when written in place
    std::string temp;           // the temporary file beside `target`; "" when written in place
    int fd = -1;                // where the bytes go
    bool own_fd = false;        // `fd` was opened here and is closed here (not standard output)
    bool seekable = false;      // writes go where a seek puts them (no pipe, no O_APPEND)
    bool replace = false;       // `target` may be replaced (--force)
    mode_t mode = 0644;         // permissions of the finished file
    int64_t base = 0;           // offset of `fd` where this output begins, bytes
    int64_t position = 0;       // of the next write, bytes from `base`
    int64_t length = 0;         // bytes written, from `base`
    bool seek_refused = false;  // a seek was refused (a pipe): a later write would corrupt
    int error = 0;              // errno of the first failure, 0 for none
};

// What writing to `path` would do, worked out without writing: the file it names (symbolic
// links followed), and whether that is a new file, an existing one, or a device, FIFO or
// standard output written in place. False with `error` for a folder, a socket, a link loop or
// an existing file without `replace`.
bool ExamineOutput(const std::string &path, bool replace, std::string &file, bool &in_place,
                   std::string &error);

// Creates the missing folders above the file `file` names, adding each it created to
// `created`; false with `error` naming the folder that cannot be made.
bool CreateFolders(const std::string &file, std::vector<std::string> &created, std::string &error);
// Removes the folders of `created` that stayed empty, the deepest first.
void RemoveEmptyFolders(const std::vector<std::string> &created);

// Opens `path` ("-" for standard output) for writing as ExamineOutput says: a temporary file
// beside the target, or the device itself. False with `error`.
bool OpenOutput(const std::string &path, bool replace, OutputFile &out, std::string &error);
// Writes all of `bytes` at the output's position; false once any write failed.
bool WriteOutput(OutputFile &out, const void *bytes, size_t count);
// Moves the position as lseek does (SEEK_SET and SEEK_CUR from the output's start, SEEK_END
// from its length); -1 when the output cannot seek there.
int64_t SeekOutput(OutputFile &out, int64_t offset, int whence);
// Reads up to `count` bytes at the position (what an encoder wrote before); the count read.
int64_t ReadOutput(OutputFile &out, void *bytes, size_t count);
// Completes the output: syncs and closes the temporary file and renames it over the target
// (never over a file that appeared meanwhile unless `replace`). False with `error` when any
// step or any earlier write failed; the temporary file is then removed.
bool FinishOutput(OutputFile &out, std::string &error);
// Gives the output up: closes it and removes the temporary file, leaving the target as it was.
void AbandonOutput(OutputFile &out);
// "writing 'out.wav' failed: No space left on device": the output's first failure.
std::string OutputError(const OutputFile &out);

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file still being written (and
// the folders made for them, left empty) and end the program with status 128 + the signal;
// SIGPIPE becomes an error of the write. Call
// before any other thread starts: the threads inherit the blocked signals.
void RemoveOutputsOnSignals();

}  // namespace tolv
