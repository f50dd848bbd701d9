// Sound written into an output: through libsndfile (WAV, AIFF, raw, Ogg Vorbis, Opus, MP3),
// whose every read, write and seek goes through the output so that each is checked, or
// through libFLAC, which streams into a pipe as well as into a file. Each carries the tags its
// format has room for: the module's title, its tracker and the software that wrote the file.
#pragma once

#include "tools/output_file.h"
#include "tools/sound_formats.h"

#include <FLAC/stream_encoder.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolv
{

// The tags of a written file; an empty one is left out.
struct SoundTags
{
    std::string title;     // the module's title
    std::string comment;   // "tracker: FastTracker v2.00"
    std::string software;  // "xmrender (Tolvarinesk) 1.0.0, ft2 rules"
};

// How a file is written.
struct SoundSettings
{
    const SoundFormat *format;
    int sf_format;  // libsndfile's format word (SoundFileFormat)
    SampleKind kind;
    int rate;        // frames per second
    int channels;    // 1 or 2
    double quality;  // as --quality gives it, on the format's scale; below 0: the default
    SoundTags tags;
};

// An encoder writing into an output.
struct SoundWriter
{
    OutputFile *out = nullptr;
    const SoundFormat *format = nullptr;
    SampleKind kind = SAMPLES_16;
    int channels = 2;
    SNDFILE *sndfile = nullptr;
    FLAC__StreamEncoder *flac = nullptr;
    FLAC__StreamMetadata *flac_tags = nullptr;  // kept until the encoder finishes
    std::vector<int32_t> wide;                  // samples as libFLAC and 24-bit files take them
};

// Starts the encoder on `out`; false with `error`.
bool OpenSoundWriter(SoundWriter &writer, OutputFile &out, const SoundSettings &settings,
                     std::string &error);
// Encodes `frames` frames: 16-bit samples for 16-bit files, floats (full scale at +-1) for the
// others. False with `error` once a write or the encoder failed.
bool WriteSound(SoundWriter &writer, const int16_t *pcm, int frames, std::string &error);
bool WriteSound(SoundWriter &writer, const float *pcm, int frames, std::string &error);
// Ends the stream (headers rewritten where the output can seek). The output itself is left to
// FinishOutput or AbandonOutput. False with `error` when the encoder or a write failed.
bool CloseSoundWriter(SoundWriter &writer, std::string &error);

// An ID3v2.3 tag with the title (TIT2), the software (TSSE) and the comment (COMM) of `tags`,
// written before an MP3 file's frames; "" when all three are empty.
std::string Id3v2Tag(const SoundTags &tags);

}  // namespace tolv
