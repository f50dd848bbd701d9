// The two encoders behind one writer. Both see the output only through OutputFile, so a failed
// write anywhere (libsndfile's MP3 flush included, which it does not check itself) stops the
// render with the system's reason. Samples of 24 bits are rounded from floats here, once, so
// that a 24-bit FLAC holds exactly what a 24-bit WAV does.
#include "tools/sound_writer.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolv
{

namespace
{

// [SECTION] libsndfile over the output

sf_count_t OutputLength(void *out)
{
    return static_cast<OutputFile *>(out)->length;
}

sf_count_t SeekIn(sf_count_t offset, int whence, void *out)
{
    return SeekOutput(*static_cast<OutputFile *>(out), offset, whence);
}

sf_count_t ReadFrom(void *bytes, sf_count_t count, void *out)
{
    return ReadOutput(*static_cast<OutputFile *>(out), bytes, size_t(count));
}

sf_count_t WriteTo(const void *bytes, sf_count_t count, void *out)
{
    return WriteOutput(*static_cast<OutputFile *>(out), bytes, size_t(count)) ? count : 0;
}

sf_count_t PositionIn(void *out)
{
    return static_cast<OutputFile *>(out)->position;
}

const SF_VIRTUAL_IO OUTPUT_IO = {OutputLength, SeekIn, ReadFrom, WriteTo, PositionIn};

// [SECTION] libFLAC over the output

FLAC__StreamEncoderWriteStatus WriteFlac(const FLAC__StreamEncoder *, const FLAC__byte bytes[],
                                         size_t count, uint32_t, uint32_t, void *out)
{
    return WriteOutput(*static_cast<OutputFile *>(out), bytes, count)
               ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
               : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus SeekFlac(const FLAC__StreamEncoder *, FLAC__uint64 offset, void *out)
{
    return SeekOutput(*static_cast<OutputFile *>(out), int64_t(offset), SEEK_SET) >= 0
               ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
               : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus TellFlac(const FLAC__StreamEncoder *, FLAC__uint64 *offset, void *out)
{
    *offset = FLAC__uint64(static_cast<OutputFile *>(out)->position);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// The Vorbis comments of a FLAC file; null when there are none.
FLAC__StreamMetadata *FlacTags(const SoundTags &tags)
{
    const std::pair<const char *, const std::string *> fields[] = {
        {"TITLE",   &tags.title   },
        {"COMMENT", &tags.comment },
        {"ENCODER", &tags.software},
    };
    FLAC__StreamMetadata *block = nullptr;
    for (const auto &[name, value] : fields)
    {
        if (value->empty())
            continue;
        if (block == nullptr)
            block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        FLAC__StreamMetadata_VorbisComment_Entry entry{};
        if (block == nullptr ||
            !FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name,
                                                                            value->c_str()) ||
            !FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false))
        {
            FLAC__metadata_object_delete(block);
            return nullptr;
        }
    }
    return block;
}

// A float sample as a 24-bit one, rounded and clipped.
int32_t To24Bits(float value)
{
    constexpr double FULL = 8388608.0;
    return int32_t(std::lrint(std::clamp(double(value) * FULL, -FULL, FULL - 1)));
}

// [SECTION] ID3v2

void AddBigEndian(std::string &out, uint32_t value, int bits_per_byte)
{
    for (int shift = 3 * bits_per_byte; shift >= 0; shift -= bits_per_byte)
        out += char((value >> shift) & ((1u << bits_per_byte) - 1));
}

void AddId3Frame(std::string &tag, const char *id, const std::string &body)
{
    tag += id;
    AddBigEndian(tag, uint32_t(body.size()), 8);
    tag += std::string(2, '\0');  // no flags
    tag += body;
}

// The reason for a failure: the output's when a write failed, else the encoder's own.
std::string Failure(const SoundWriter &writer, const char *what)
{
    if (writer.out->error != 0)
        return OutputError(*writer.out);
    return std::string("the ") + writer.format->name + " encoder " + what;
}

}  // namespace

std::string Id3v2Tag(const SoundTags &tags)
{
    // Text frames in ISO-8859-1 (encoding byte 0): the module's names are printable ASCII.
    std::string frames;
    if (!tags.title.empty())
        AddId3Frame(frames, "TIT2", std::string(1, '\0') + tags.title);
    if (!tags.software.empty())
        AddId3Frame(frames, "TSSE", std::string(1, '\0') + tags.software);
    if (!tags.comment.empty())  // language "eng", an empty description, then the text
        AddId3Frame(frames, "COMM", std::string(1, '\0') + "eng" + '\0' + tags.comment);
    if (frames.empty())
        return "";
    std::string tag = std::string("ID3") + '\3' + '\0' + '\0';  // version 2.3.0, no flags
    AddBigEndian(tag, uint32_t(frames.size()), 7);              // "synchsafe": 7 bits a byte
    return tag + frames;
}

bool OpenSoundWriter(SoundWriter &writer, OutputFile &out, const SoundSettings &settings,
                     std::string &error)
{
    writer = SoundWriter{};
    writer.out = &out;
    writer.format = settings.format;
    writer.kind = settings.kind;
    writer.channels = settings.channels;
    const SoundTags &tags = settings.tags;
    if (settings.format->through_flac)
    {
        writer.flac = FLAC__stream_encoder_new();
        if (writer.flac == nullptr)
        {
            error = "out of memory";
            return false;
        }
        FLAC__StreamEncoder *flac = writer.flac;
        constexpr int DEFAULT_LEVEL = 5;
        FLAC__stream_encoder_set_channels(flac, uint32_t(settings.channels));
        FLAC__stream_encoder_set_bits_per_sample(flac, settings.kind == SAMPLES_24 ? 24 : 16);
        FLAC__stream_encoder_set_sample_rate(flac, uint32_t(settings.rate));
        FLAC__stream_encoder_set_compression_level(
            flac, uint32_t(settings.quality >= 0 ? settings.quality : DEFAULT_LEVEL));
        writer.flac_tags = FlacTags(tags);
        if (writer.flac_tags != nullptr)
            FLAC__stream_encoder_set_metadata(flac, &writer.flac_tags, 1);
        // Where the output can seek, libFLAC goes back at the end to write the length and the
        // checksum into its header; into a pipe the header leaves them unknown, as streams do.
        const FLAC__StreamEncoderInitStatus status =
            FLAC__stream_encoder_init_stream(flac, WriteFlac, out.seekable ? SeekFlac : nullptr,
                                             out.seekable ? TellFlac : nullptr, nullptr, &out);
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        {
            error = Failure(writer, "cannot start");
            FLAC__stream_encoder_delete(flac);
            FLAC__metadata_object_delete(writer.flac_tags);
            writer.flac = nullptr;
            writer.flac_tags = nullptr;
            return false;
        }
        return true;
    }

    // libsndfile writes MP3's ID3 tag only as the short one at its end (title and comment);
    // the full one goes first, and libsndfile's stream starts after it.
    if (settings.format->major == SF_FORMAT_MPEG)
    {
        const std::string id3 = Id3v2Tag(tags);
        if (!WriteOutput(out, id3.data(), id3.size()))
        {
            error = OutputError(out);
            return false;
        }
        out.base += out.position;
        out.position = 0;
        out.length = 0;
    }
    SF_INFO info{};
    info.samplerate = settings.rate;
    info.channels = settings.channels;
    info.format = settings.sf_format;
    // libsndfile copies the table of calls; it never writes to it.
    writer.sndfile =
        sf_open_virtual(const_cast<SF_VIRTUAL_IO *>(&OUTPUT_IO), SFM_WRITE, &info, &out);
    if (writer.sndfile == nullptr)
    {
        error = Failure(writer, "cannot start");
        return false;
    }
    if (settings.quality >= 0)
    {
        // Its 0 to 1, from the tools' 0 to 10: higher is better, the bit rate varying. Its
        // Opus rate climbs to 500 kbit/s, twice what music ever needs, so the scale stops at
        // half of it (about 260 kbit/s for stereo), its default (about 120) near the middle.
        double quality = settings.quality / 10;
        if (settings.format->codec == SF_FORMAT_OPUS)
            quality /= 2;
        sf_command(writer.sndfile, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    if (settings.format->tags)
    {
        // Set before the first frame: Ogg and MP3 write their tags with their first pages.
        if (!tags.title.empty())
            sf_set_string(writer.sndfile, SF_STR_TITLE, tags.title.c_str());
        if (!tags.comment.empty())
            sf_set_string(writer.sndfile, SF_STR_COMMENT, tags.comment.c_str());
        if (!tags.software.empty())
            sf_set_string(writer.sndfile, SF_STR_SOFTWARE, tags.software.c_str());
    }
    return true;
}

bool WriteSound(SoundWriter &writer, const int16_t *pcm, int frames, std::string &error)
{
    const size_t samples = size_t(frames) * size_t(writer.channels);
    bool ok = false;
    if (writer.flac != nullptr)
    {
        writer.wide.assign(pcm, pcm + samples);
        ok = FLAC__stream_encoder_process_interleaved(writer.flac, writer.wide.data(),
                                                      uint32_t(frames));
    }
    else
        ok = sf_writef_short(writer.sndfile, pcm, frames) == frames;
    if (!ok || writer.out->error != 0)
        error = Failure(writer, "failed");
    return error.empty();
}

bool WriteSound(SoundWriter &writer, const float *pcm, int frames, std::string &error)
{
    const size_t samples = size_t(frames) * size_t(writer.channels);
    bool ok = false;
    if (writer.kind == SAMPLES_24)
    {
        writer.wide.resize(samples);
        for (size_t i = 0; i < samples; i++)
            writer.wide[i] = To24Bits(pcm[i]);
        if (writer.flac != nullptr)
            ok = FLAC__stream_encoder_process_interleaved(writer.flac, writer.wide.data(),
                                                          uint32_t(frames));
        else
        {
            // libsndfile takes 32-bit integers and keeps their top 24 bits.
            for (int32_t &v : writer.wide)
                v = int32_t(uint32_t(v) << 8);
            ok = sf_writef_int(writer.sndfile, writer.wide.data(), frames) == frames;
        }
    }
    else
        ok = sf_writef_float(writer.sndfile, pcm, frames) == frames;
    if (!ok || writer.out->error != 0)
        error = Failure(writer, "failed");
    return error.empty();
}

bool CloseSoundWriter(SoundWriter &writer, std::string &error)
{
    bool ok = true;
    if (writer.flac != nullptr)
    {
        ok = FLAC__stream_encoder_finish(writer.flac);
        FLAC__stream_encoder_delete(writer.flac);
        FLAC__metadata_object_delete(writer.flac_tags);
        writer.flac = nullptr;
        writer.flac_tags = nullptr;
    }
    if (writer.sndfile != nullptr)
    {
        ok = sf_close(writer.sndfile) == 0;
        writer.sndfile = nullptr;
    }
    if (!ok || writer.out->error != 0)
    {
        error = Failure(writer, "failed at the end");
        return false;
    }
    return true;
}

}  // namespace tolv
