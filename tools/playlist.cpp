// Playlists read as the players of the M3U format read them: a line is a path, or a URL, or a
// comment; nothing else of the extended format (titles, lengths) changes what plays.
#include "tools/playlist.h"

#include "tools/player_setup.h"

#include <cstdio>
#include <sstream>
#include <strings.h>

namespace tolv
{

namespace
{

constexpr int MOST_NESTED = 8;  // playlists within playlists: a loop ends here

// Reads one playlist and appends, in order, each file it names, recursing with depth + 1 into
// nested playlists. A bad entry is reported and sets `failed`, but the remaining entries are still
// expanded.
void Expand(const char *program, const std::string &playlist, int depth,
            std::vector<std::string> &paths, bool &failed)
{
    // A command-line playlist is depth 1, so a chain of 8 is read and the 9th is refused. A
    // playlist that names itself therefore stops after 8 reads with one message.
    if (depth > MOST_NESTED)
    {
        std::fprintf(stderr, "%s: '%s' is nested %d playlists deep; is it in a loop?\n", program,
                     playlist.c_str(), depth);
        failed = true;
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadModuleBytes(playlist.c_str(), bytes, error))
    {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        failed = true;
        return;
    }
    const std::string text(bytes.begin(), bytes.end());
    const size_t slash = playlist.rfind('/');
    // The folder keeps its slash: "lists/a.m3u" gives "lists/", while "a.m3u" gives "" so its
    // entries stay relative to the current folder.
    const std::string folder = slash == std::string::npos ? "" : playlist.substr(0, slash + 1);
    for (const PlaylistEntry &entry : ReadPlaylistText(text, folder))
    {
        if (!entry.is_file)
        {
            std::fprintf(stderr, "%s: '%s' line %d: '%s' is not a file; left out\n", program,
                         playlist.c_str(), entry.line, entry.path.c_str());
            failed = true;
        }
        else if (IsPlaylist(entry.path))
            Expand(program, entry.path, depth + 1, paths, failed);
        else
            paths.push_back(entry.path);
    }
}

}  // namespace

bool IsPlaylist(const std::string &path)
{
    const size_t dot = path.rfind('.');
    // The dot must come after the last slash: "dir.m3u/song.xm" is not a playlist.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const char *extension = path.c_str() + dot + 1;
    return strcasecmp(extension, "m3u") == 0 || strcasecmp(extension, "m3u8") == 0;
}

std::vector<PlaylistEntry> ReadPlaylistText(const std::string &text, const std::string &folder)
{
    std::vector<PlaylistEntry> entries;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++)
    {
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        // Trimming '\r' takes Windows line ends; a blank line gives npos and is skipped.
        const size_t first = line.find_first_not_of(" \t\r");
        const size_t last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        line = line.substr(first, last - first + 1);
        // Any line containing "://" counts as a URL. A relative file gets the folder in front:
        // "song.xm" in "lists/" becomes "lists/song.xm".
        PlaylistEntry entry{number, line, line.find("://") == std::string::npos};
        if (entry.is_file && line[0] != '/')
            entry.path = folder + line;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> ExpandPlaylists(const char *program,
                                         const std::vector<const char *> &operands, bool &failed)
{
    std::vector<std::string> paths;
    for (const char *operand : operands)
    {
        // Other operands pass through unchecked; `failed` is only ever set here, never cleared.
        if (IsPlaylist(operand))
            Expand(program, operand, 1, paths, failed);
        else
            paths.emplace_back(operand);
    }
    return paths;
}

}  // namespace tolv
