// Reads sound files back through libsndfile for the tools' tests: what a file holds, how far
// two files differ, how far a set of stems sums to their mix, its tags, and its loudness as
// libebur128 measures it.
//   sound_check FILE...              one line each: FORMAT SUBTYPE CHANNELS RATE FRAMES PEAK
//   sound_check --diff A B           the largest difference of a sample, in 16-bit steps
//   sound_check --sum MIX STEM...    the largest difference of the stems' sum from the mix
//   sound_check --tags FILE          "title=...", "software=...", "comment=...", as found
//   sound_check --loudness FILE      "LUFS TRUE_PEAK_DBTP", integrated and true peak
// Frames are counted by reading, not taken from the header (a FLAC stream into a pipe has
// none); PEAK and differences are in steps of 1/32768 of full scale.
#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Sound
{
    SF_INFO info;
    std::vector<double> samples;  // interleaved, full scale at +-1
};

bool ReadSound(const char *path, Sound &sound)
{
    sound.info = SF_INFO{};
    SNDFILE *file = sf_open(path, SFM_READ, &sound.info);
    if (file == nullptr)
    {
        std::fprintf(stderr, "sound_check: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<double> piece(size_t(4096) * size_t(sound.info.channels));
    sf_count_t got;
    while ((got = sf_readf_double(file, piece.data(), 4096)) > 0)
        sound.samples.insert(sound.samples.end(), piece.begin(),
                             piece.begin() + got * sound.info.channels);
    sf_close(file);
    return true;
}

std::string Name(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.extension)
        return "unknown";
    return info.extension;
}

std::string SubtypeName(int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_16: return "pcm16";
        case SF_FORMAT_PCM_24: return "pcm24";
        case SF_FORMAT_FLOAT: return "float";
        case SF_FORMAT_VORBIS: return "vorbis";
        case SF_FORMAT_OPUS: return "opus";
        case SF_FORMAT_MPEG_LAYER_III: return "mp3";
        default: return "other";
    }
}

// The tags libsndfile reads from a file, one "name=value" a line.
int PrintTags(const char *path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (file == nullptr)
    {
        std::fprintf(stderr, "sound_check: %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    const std::pair<int, const char *> names[] = {
        {SF_STR_TITLE,    "title"   },
        {SF_STR_SOFTWARE, "software"},
        {SF_STR_COMMENT,  "comment" },
    };
    for (const auto &[type, name] : names)
        if (const char *value = sf_get_string(file, type); value != nullptr && value[0] != 0)
            std::printf("%s=%s\n", name, value);
    sf_close(file);
    return 0;
}

// EBU R128's integrated loudness and true peak of a file, as libebur128 measures them.
int PrintLoudness(const char *path)
{
    Sound sound;
    if (!ReadSound(path, sound))
        return 1;
    const auto channels = unsigned(sound.info.channels);
    ebur128_state *state = ebur128_init(channels, unsigned(sound.info.samplerate),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (channels == 1)
        ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    ebur128_add_frames_double(state, sound.samples.data(), sound.samples.size() / channels);
    double lufs = 0, peak = 0;
    ebur128_loudness_global(state, &lufs);
    for (unsigned c = 0; c < channels; c++)
    {
        double p = 0;
        ebur128_true_peak(state, c, &p);
        peak = std::max(peak, p);
    }
    ebur128_destroy(&state);
    std::printf("%.2f %.2f\n", lufs, 20 * std::log10(peak));
    return 0;
}

long Steps(double difference)
{
    return std::lround(std::fabs(difference) * 32768.0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--tags") == 0)
        return PrintTags(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--loudness") == 0)
        return PrintLoudness(argv[2]);
    if (argc >= 4 && (std::strcmp(argv[1], "--diff") == 0 || std::strcmp(argv[1], "--sum") == 0))
    {
        Sound mix;
        if (!ReadSound(argv[2], mix))
            return 1;
        std::vector<double> sum(mix.samples.size(), 0.0);
        for (int i = 3; i < argc; i++)
        {
            Sound part;
            if (!ReadSound(argv[i], part))
                return 1;
            if (part.samples.size() != mix.samples.size())
            {
                std::printf("%s has %zu samples, %s %zu\n", argv[i], part.samples.size(), argv[2],
                            mix.samples.size());
                return 1;
            }
            for (size_t k = 0; k < sum.size(); k++)
                sum[k] += part.samples[k];
        }
        long most = 0;
        for (size_t k = 0; k < sum.size(); k++)
            most = std::max(most, Steps(sum[k] - mix.samples[k]));
        std::printf("%ld\n", most);
        return 0;
    }
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: sound_check FILE... | --diff A B | --sum MIX STEM... | "
                             "--tags FILE | --loudness FILE\n");
        return 2;
    }
    for (int i = 1; i < argc; i++)
    {
        Sound sound;
        if (!ReadSound(argv[i], sound))
            return 1;
        double peak = 0;
        for (double v : sound.samples)
            peak = std::max(peak, std::fabs(v));
        std::printf("%s %s %d %d %zu %ld\n", Name(sound.info.format & SF_FORMAT_TYPEMASK).c_str(),
                    SubtypeName(sound.info.format & SF_FORMAT_SUBMASK).c_str(), sound.info.channels,
                    sound.info.samplerate, sound.samples.size() / size_t(sound.info.channels),
                    Steps(peak));
    }
    return 0;
}
