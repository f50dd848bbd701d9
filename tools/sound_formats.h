// The sound file formats xmrender writes: WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF and raw PCM,
// chosen by name or by a file name's extension; which sample kinds, rates and quality settings
// each takes, and which can be written into a pipe.
#pragma once

#include <sndfile.h>

#include <string>

namespace tolv
{

// The samples a PCM format stores; the compressed formats take what they are given.
enum SampleKind
{
    SAMPLES_16,     // 16-bit integers, as the player renders by default
    SAMPLES_24,     // 24-bit integers, from the player's float output
    SAMPLES_FLOAT,  // 32-bit floats, not clipped
};

// What --quality means for a format.
enum QualityScale
{
    QUALITY_NONE,        // not compressed: no setting
    QUALITY_LOSSY,       // 0 (smallest) .. 10 (best), the encoder's variable bit rate quality
    QUALITY_FLAC_LEVEL,  // lossless: the compression level 0 (fastest) .. 8 (smallest)
};

struct SoundFormat
{
    const char *name;        // as --format takes it
    const char *extensions;  // the extensions that choose it, lower case, space-separated
    int major;               // SF_FORMAT_* container
    int pcm16;               // subtypes for each sample kind, 0 where the format has none
    int pcm24;
    int pcm_float;
    int codec;          // the subtype of a compressed format (then no PCM subtypes), or 0
    const int *rates;   // the only rates it takes, ending in 0; null for any rate
    int default_rate;   // the rate when none is asked for
    bool pipes;         // can be written into a pipe (no header rewritten at the end)
    bool through_flac;  // written by libFLAC, which streams into a pipe; else by libsndfile
    QualityScale quality;
    bool tags;  // carries a title, a comment and the software that wrote it
};

// The format of that name; null for none.
const SoundFormat *FormatNamed(const char *name);
// The format a file name's extension chooses; null for an extension no format has, or none.
// `has_extension` says whether the name has an extension at all.
const SoundFormat *FormatOfFileName(const char *file_name, bool &has_extension);
// The first extension of a format, without the dot.
std::string FormatExtension(const SoundFormat &format);
// "wav, flac, ogg, opus, mp3, aiff, raw": for messages and --help.
std::string FormatNames();
// The names of the formats that can be written into a pipe, as FormatNames does.
std::string PipeFormatNames();

// The libsndfile format word for `format` with samples of `kind`; 0 with `error` when the
// format has no such samples, does not take `rate`, or the linked libsndfile cannot write it.
int SoundFileFormat(const SoundFormat &format, SampleKind kind, bool kind_asked, int rate,
                    int channels, std::string &error);

// Whether `quality` (as --quality gives it) fits the format's scale; false with `error`.
bool CheckQuality(const SoundFormat &format, double quality, std::string &error);

}  // namespace tolv
