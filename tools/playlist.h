// M3U playlists (.m3u, .m3u8) as xmplay and xmrender read them among their files: one file a
// line, relative to the playlist's folder, lines beginning with '#' (#EXTM3U, #EXTINF) left
// out; a playlist may name further playlists.
#pragma once

#include <string>
#include <vector>

namespace tolv
{

// A line of a playlist that names something.
struct PlaylistEntry
{
    int line;          // from 1
    std::string path;  // as the playlist's folder makes it
    bool is_file;      // false for a URL, which the tools cannot read
};

// Whether `path` names a playlist, by its extension (.m3u or .m3u8, in any case).
bool IsPlaylist(const std::string &path);

// The entries of playlist text whose file is in `folder` ("a/b/", "" for the current one).
// Blank lines and comments are left out; a byte-order mark and Windows line ends are taken.
std::vector<PlaylistEntry> ReadPlaylistText(const std::string &text, const std::string &folder);

// The files of the command line with each playlist replaced by what it lists, in order. What
// cannot be read (a playlist that cannot be opened, a URL, playlists nested too deep) is
// reported as "PROGRAM: ..." on standard error; `failed` then becomes true.
std::vector<std::string> ExpandPlaylists(const char *program,
                                         const std::vector<const char *> &operands, bool &failed);

}  // namespace tolv
