// Outputs written beside their target and renamed over it when complete. The temporary files
// still being written are kept in one list, so that a signal's watcher can remove them all
// before the program ends; a rename takes the list's lock, so that none lands after that.
#include "tools/output_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolv
{

namespace
{

constexpr int MOST_LINKS = 40;          // symbolic links followed before giving up, as the kernel
constexpr size_t MOST_TEMP_BASE = 200;  // of the target's name in a temporary one (NAME_MAX 255)

// The temporary files being written and the folders made for them, for the signal watcher.
struct Unfinished
{
    std::mutex lock;
    std::vector<std::string> temps;
    std::vector<std::string> folders;  // in the order made
};

Unfinished &UnfinishedFiles()
{
    static Unfinished unfinished;
    return unfinished;
}

void Forget(const std::string &temp)
{
    Unfinished &u = UnfinishedFiles();
    u.temps.erase(std::remove(u.temps.begin(), u.temps.end(), temp), u.temps.end());
}

// The permissions a new file gets: what open(2) would give with mode 0666. Read once, from the
// main thread's first output, before any worker starts.
mode_t NewFileMode()
{
    static const mode_t mode = []
    {
        const mode_t mask = umask(0);
        umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// "a/b/" of "a/b/c.wav"; "" for a name without a folder.
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string Quoted(const std::string &path)
{
    return "'" + path + "'";
}

std::string Reason(int error)
{
    return std::strerror(error);
}

// Writes can be put where a seek says: not a pipe, a terminal, or a file opened to append.
bool CanSeek(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return lseek(fd, 0, SEEK_CUR) >= 0 && flags >= 0 && (flags & O_APPEND) == 0;
}

// rename(2) that never replaces a file: renameat2's RENAME_NOREPLACE, or where the file system
// lacks it a hard link (which fails on an existing name) and the temporary name's removal.
int RenameWithoutReplacing(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (link(from, to) == 0)
        return unlink(from);
    if (errno == EEXIST)
        return -1;
    // Neither (a file system without hard links): a look first is the best left.
    if (access(to, F_OK) == 0)
    {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

// Syncs the folder that holds `file`, so that the rename outlasts a crash.
int SyncFolder(const std::string &file)
{
    const std::string folder = FolderOf(file);
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Some file systems cannot sync a folder and say so; their renames are as safe as they get.
    const int status = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : -1;
    const int saved = errno;
    close(fd);
    errno = saved;
    return status;
}

}  // namespace

bool ExamineOutput(const std::string &path, bool replace, std::string &file, bool &in_place,
                   std::string &error)
{
    in_place = true;
    file = path;
    if (path == "-")
        return true;
    struct stat s = {};
    if (stat(path.c_str(), &s) == 0)
    {
        if (S_ISDIR(s.st_mode))
        {
            error = Quoted(path) + " is a folder";
            return false;
        }
        if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) || S_ISFIFO(s.st_mode))
            return true;
        if (!S_ISREG(s.st_mode))
        {
            error = Quoted(path) + " is neither a file nor a device";
            return false;
        }
    }
    else if (errno != ENOENT)
    {
        error = "cannot write " + Quoted(path) + ": " + Reason(errno);
        return false;
    }
    // A file, or none yet: the name at the end of any links is the one to rename over.
    in_place = false;
    bool exists = false;
    std::string name = path;
    for (int links = 0;; links++)
    {
        struct stat l = {};
        if (lstat(name.c_str(), &l) != 0)
            break;
        if (!S_ISLNK(l.st_mode))
        {
            exists = true;
            break;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
        if (length < 0 || links == MOST_LINKS)
        {
            error = "cannot write " + Quoted(path) + ": " + Reason(length < 0 ? errno : ELOOP);
            return false;
        }
        const std::string next(target, size_t(length));
        name = next[0] == '/' ? next : FolderOf(name) + next;
    }
    file = name;
    if (exists && !replace)
    {
        error =
            (name == path ? Quoted(path) : Quoted(path) + " names " + Quoted(name) + ", which") +
            " exists; --force replaces it";
        return false;
    }
    return true;
}

bool CreateFolders(const std::string &file, std::vector<std::string> &created, std::string &error)
{
    const std::string folder = FolderOf(file);
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        // Made and listed under the signal watcher's lock, so that a signal between the two
        // never leaves the folder behind.
        std::unique_lock<std::mutex> hold(UnfinishedFiles().lock);
        const bool made = mkdir(part.c_str(), 0777) == 0;
        const int reason = errno;
        if (made)
            UnfinishedFiles().folders.push_back(part);
        hold.unlock();
        if (made)
        {
            created.push_back(part);
            continue;
        }
        struct stat s = {};
        if (reason == EEXIST && stat(part.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
            continue;
        error = "cannot create the folder " + Quoted(part) + ": " +
                Reason(reason == EEXIST ? ENOTDIR : reason);
        return false;
    }
    return true;
}

void RemoveEmptyFolders(const std::vector<std::string> &created)
{
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder)
        rmdir(folder->c_str());
}

bool OpenOutput(const std::string &path, bool replace, OutputFile &out, std::string &error)
{
    out = OutputFile{};
    out.replace = replace;
    if (path == "-")
    {
        out.shown = "standard output";
        out.fd = STDOUT_FILENO;
        out.seekable = CanSeek(out.fd);
        out.base = out.seekable ? lseek(out.fd, 0, SEEK_CUR) : 0;
        return true;
    }
    out.shown = Quoted(path);
    std::string file;
    bool in_place = false;
    if (!ExamineOutput(path, replace, file, in_place, error))
        return false;
    if (in_place)
    {
        // A device or a FIFO: written as it is, never created, truncated or removed.
        out.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (out.fd < 0)
        {
            error = "cannot write " + out.shown + ": " + Reason(errno);
            return false;
        }
        out.own_fd = true;
        out.seekable = CanSeek(out.fd);
        return true;
    }
    struct stat s = {};
    out.mode = stat(file.c_str(), &s) == 0 ? mode_t(s.st_mode & 07777) : NewFileMode();
    const size_t slash = file.rfind('/');
    const std::string base = file.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string temp = FolderOf(file) + "." + base.substr(0, MOST_TEMP_BASE) + ".xmrender-XXXXXX";
    {
        // Listed before it exists, so that a signal never leaves it behind.
        std::lock_guard<std::mutex> hold(UnfinishedFiles().lock);
        out.fd = mkostemp(temp.data(), O_CLOEXEC);
        if (out.fd < 0)
        {
            error = "cannot write " + out.shown + ": " + Reason(errno);
            return false;
        }
        UnfinishedFiles().temps.push_back(temp);
    }
    out.own_fd = true;
    out.seekable = true;
    out.temp = temp;
    out.target = file;
    return true;
}

bool WriteOutput(OutputFile &out, const void *bytes, size_t count)
{
    if (out.error != 0)
        return false;
    if (out.seek_refused)
    {
        // An encoder went back to rewrite what a pipe has sent on: the stream would be corrupt.
        out.error = ESPIPE;
        return false;
    }
    const char *at = static_cast<const char *>(bytes);
    while (count > 0)
    {
        const ssize_t done = out.seekable ? pwrite(out.fd, at, count, out.base + out.position)
                                          : write(out.fd, at, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
        {
            out.error = done < 0 ? errno : EIO;
            return false;
        }
        at += done;
        count -= size_t(done);
        out.position += done;
        out.length = std::max(out.length, out.position);
    }
    return true;
}

int64_t SeekOutput(OutputFile &out, int64_t offset, int whence)
{
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out.position : out.length;
    const int64_t to = from + offset;
    if (to < 0)
        return -1;
    if (!out.seekable && to != out.position)
    {
        out.seek_refused = true;
        return -1;
    }
    out.position = to;
    return to;
}

int64_t ReadOutput(OutputFile &out, void *bytes, size_t count)
{
    if (!out.seekable)
        return 0;
    const ssize_t got = pread(out.fd, bytes, count, out.base + out.position);
    if (got <= 0)
        return 0;
    out.position += got;
    return got;
}

bool FinishOutput(OutputFile &out, std::string &error)
{
    int failure = out.error;
    const char *step = "writing";
    if (failure == 0 && !out.temp.empty() && (fsync(out.fd) != 0 || fchmod(out.fd, out.mode) != 0))
        failure = errno;
    if (out.own_fd)
    {
        if (close(out.fd) != 0 && failure == 0)
        {
            failure = errno;
            step = "closing";
        }
        out.fd = -1;
        out.own_fd = false;
    }
    if (failure != 0)
    {
        AbandonOutput(out);
        error = std::string(step) + " " + out.shown + " failed: " + Reason(failure);
        return false;
    }
    if (out.temp.empty())
    {
        // Written with pwrite, which leaves the offset: a redirect that others write into
        // after this program goes on from the end of what it wrote.
        if (out.seekable && out.fd >= 0)
            lseek(out.fd, out.base + out.length, SEEK_SET);
        return true;
    }
    int status = 0;
    {
        std::lock_guard<std::mutex> hold(UnfinishedFiles().lock);
        status = out.replace ? rename(out.temp.c_str(), out.target.c_str())
                             : RenameWithoutReplacing(out.temp.c_str(), out.target.c_str());
        failure = errno;
        if (status != 0)
            unlink(out.temp.c_str());
        Forget(out.temp);
    }
    out.temp.clear();
    if (status != 0)
    {
        error = failure == EEXIST
                    ? out.shown + " appeared while it was written; --force replaces it"
                    : "cannot put " + out.shown + " in place: " + Reason(failure);
        return false;
    }
    if (SyncFolder(out.target) != 0)
    {
        error = out.shown + " is written, but its folder cannot be synced: " + Reason(errno);
        return false;
    }
    return true;
}

void AbandonOutput(OutputFile &out)
{
    if (out.own_fd)
        close(out.fd);
    out.fd = -1;
    out.own_fd = false;
    if (!out.temp.empty())
    {
        std::lock_guard<std::mutex> hold(UnfinishedFiles().lock);
        unlink(out.temp.c_str());
        Forget(out.temp);
        out.temp.clear();
    }
}

std::string OutputError(const OutputFile &out)
{
    if (out.error == ESPIPE && out.seek_refused)
        return "writing " + out.shown + " failed: the format goes back to rewrite its start, " +
               "which a pipe cannot do";
    return "writing " + out.shown + " failed: " + Reason(out.error);
}

void RemoveOutputsOnSignals()
{
    NewFileMode();
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t quit;
    sigemptyset(&quit);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&quit, signal);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    std::thread(
        [quit]
        {
            int signal = 0;
            while (sigwait(&quit, &signal) != 0)
                ;
            // The lock is never given back: no rename lands after the removal.
            UnfinishedFiles().lock.lock();
            for (const std::string &temp : UnfinishedFiles().temps)
                unlink(temp.c_str());
            const std::vector<std::string> &folders = UnfinishedFiles().folders;
            for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
                rmdir(folder->c_str());  // only those left empty
            if (isatty(STDERR_FILENO))
                (void)!write(STDERR_FILENO, "\r\033[K", 4);  // a progress bar's line
            _exit(128 + signal);
        })
        .detach();
}

}  // namespace tolv
