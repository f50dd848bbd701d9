// The formats xmrender writes, as one table over libsndfile's format words. WAV and AIFF
// rewrite their header's lengths when the file closes, so they need a file that can be sought
// in; the others write their stream front to back and go into a pipe as well. libsndfile's
// FLAC also goes back to its header at the end, so FLAC is written by libFLAC, which streams.
#include "tools/sound_formats.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace tolv
{

namespace
{

// Opus encodes at these rates only; libsndfile does not resample.
const int OPUS_RATES[] = {8000, 12000, 16000, 24000, 48000, 0};
// MPEG-1, 2 and 2.5 layer III.
const int MP3_RATES[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 0};

// clang-format off
const SoundFormat FORMATS[] = {
    // name   extensions  container  16-bit  24-bit  float  codec  rates  default rate  pipes
    // libFLAC  --quality  tags
    {"wav", "wav wave", SF_FORMAT_WAV, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, 0,
     nullptr, 44100, false, false, QUALITY_NONE, true},
    {"flac", "flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, 0, 0,
     nullptr, 44100, true, true, QUALITY_FLAC_LEVEL, true},
    {"ogg", "ogg oga", SF_FORMAT_OGG, 0, 0, 0, SF_FORMAT_VORBIS,
     nullptr, 44100, true, false, QUALITY_LOSSY, true},
    {"opus", "opus", SF_FORMAT_OGG, 0, 0, 0, SF_FORMAT_OPUS,
     OPUS_RATES, 48000, true, false, QUALITY_LOSSY, true},
    {"mp3", "mp3", SF_FORMAT_MPEG, 0, 0, 0, SF_FORMAT_MPEG_LAYER_III,
     MP3_RATES, 44100, true, false, QUALITY_LOSSY, true},
    {"aiff", "aiff aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, 0,
     nullptr, 44100, false, false, QUALITY_NONE, true},
    // Raw PCM in the byte order of the x86 and ARM machines that read it, whatever this one's.
    {"raw", "raw pcm", SF_FORMAT_RAW | SF_ENDIAN_LITTLE, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
     SF_FORMAT_FLOAT, 0, nullptr, 44100, true, false, QUALITY_NONE, false},
};
// clang-format on

std::string JoinNames(bool pipes_only)
{
    std::string names;
    for (const SoundFormat &format : FORMATS)
        if (!pipes_only || format.pipes)
            names += std::string(names.empty() ? "" : ", ") + format.name;
    return names;
}

bool TakesRate(const SoundFormat &format, int rate)
{
    if (format.rates == nullptr)
        return true;
    for (const int *r = format.rates; *r != 0; r++)
        if (*r == rate)
            return true;
    return false;
}

std::string RateList(const int *rates)
{
    std::string list;
    for (const int *r = rates; *r != 0; r++)
        list += (list.empty() ? "" : ", ") + std::to_string(*r);
    return list;
}

}  // namespace

const SoundFormat *FormatNamed(const char *name)
{
    for (const SoundFormat &format : FORMATS)
        if (strcasecmp(format.name, name) == 0)
            return &format;
    return nullptr;
}

const SoundFormat *FormatOfFileName(const char *file_name, bool &has_extension)
{
    const char *slash = std::strrchr(file_name, '/');
    const char *base = slash != nullptr ? slash + 1 : file_name;
    const char *dot = std::strrchr(base, '.');
    has_extension = dot != nullptr && dot != base && dot[1] != 0;
    if (!has_extension)
        return nullptr;
    for (const SoundFormat &format : FORMATS)
    {
        const std::string extensions = std::string(" ") + format.extensions + " ";
        const std::string wanted = std::string(" ").append(dot + 1) + " ";
        for (size_t at = 0; at + wanted.size() <= extensions.size(); at++)
            if (strncasecmp(extensions.c_str() + at, wanted.c_str(), wanted.size()) == 0)
                return &format;
    }
    return nullptr;
}

std::string FormatExtension(const SoundFormat &format)
{
    const char *space = std::strchr(format.extensions, ' ');
    return space != nullptr ? std::string(format.extensions, space) : format.extensions;
}

std::string FormatNames()
{
    return JoinNames(false);
}

std::string PipeFormatNames()
{
    return JoinNames(true);
}

int SoundFileFormat(const SoundFormat &format, SampleKind kind, bool kind_asked, int rate,
                    int channels, std::string &error)
{
    const std::string name = format.name;
    int subtype = format.codec;
    if (format.codec != 0)
    {
        if (kind_asked)
        {
            error = name + " is compressed: --bits and --float are for wav, flac, aiff and raw";
            return 0;
        }
    }
    else
    {
        subtype = kind == SAMPLES_16   ? format.pcm16
                  : kind == SAMPLES_24 ? format.pcm24
                                       : format.pcm_float;
        if (subtype == 0)
        {
            error = name + " has no " + (kind == SAMPLES_FLOAT ? "float" : "24-bit") + " samples";
            return 0;
        }
    }
    if (!TakesRate(format, rate))
    {
        error = name + " takes only the rates " + RateList(format.rates) + ", not " +
                std::to_string(rate);
        return 0;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format.major | subtype;
    // libFLAC writes FLAC, whatever the linked libsndfile could.
    if (!format.through_flac && !sf_format_check(&info))
    {
        error = "the libsndfile this program runs with cannot write " + name;
        return 0;
    }
    return info.format;
}

bool CheckQuality(const SoundFormat &format, double quality, std::string &error)
{
    const std::string name = format.name;
    switch (format.quality)
    {
        case QUALITY_NONE:
            error = "--quality is for the compressed formats (flac, ogg, opus, mp3); " + name +
                    " is not compressed";
            return false;
        case QUALITY_FLAC_LEVEL:
            if (quality == std::floor(quality) && quality <= 8)
                return true;
            error = "--quality of flac is its compression level, a whole number from 0 to 8";
            return false;
        case QUALITY_LOSSY: return true;
    }
    return true;
}

}  // namespace tolv
