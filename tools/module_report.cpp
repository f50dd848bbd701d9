// The module report of xmrender --info, from the C library's readings. Both forms list the
// same facts under the same names, so a script reads from JSON what a person reads in the text.
#include "tools/module_report.h"

#include "tools/player_setup.h"

#include <cstdio>

namespace tolv
{

namespace
{

// 0x0104 as 1.04, as the file's version word is written.
std::string VersionText(int version)
{
    // The high byte is printed in decimal and the low byte as two hex digits, so 0x010A reads
    // "1.0a".
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02x", version >> 8, version & 0xFF);
    return text;
}

// XM: the file's version; MOD: its signature, or the 15-sample layout that has none.
std::string FormatText(const tolv_module_info &info)
{
    // Every format other than MOD is shown by its version word.
    if (info.format != TOLV_FORMAT_MOD)
        return VersionText(info.version);
    // An empty signature marks the 15-sample layout.
    if (info.signature[0] == 0)
        return "MOD, 15 samples";
    return std::string("MOD \"") + info.signature + "\"";
}

// How FastTracker 2 itself takes a MOD the player reads as other players do; "" when as the
// player does.
std::string Ft2ReadingText(const tolv_module_info &info)
{
    // Other readings give "". The text report then drops its FT2 line, and the JSON writes an
    // empty string.
    switch (info.ft2_reading)
    {
        case TOLV_FT2_UNKNOWN_SIGNATURE:
            return "does not know the signature (it misreads the file as 15 samples); read as "
                   "other players read it";
        case TOLV_FT2_REFUSES_HIDDEN_ORDERS:
            return "refuses the file (orders past the song's end name patterns it lacks); read "
                   "as other players read it";
        default: return "";
    }
}

std::string Line(const char *label, const std::string &value)
{
    char head[16];
    // Left-justifies the label to 13 columns so that all values line up. The longest label here,
    // "instruments:", is 12 characters, so every value starts after at least one space.
    std::snprintf(head, sizeof head, "%-13s", label);
    return head + value + "\n";
}

}  // namespace

// Other bytes as they are: file names are taken to be UTF-8, the module's names are ASCII.
std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += escaped;
        }
        else
            out += c;
    }
    return out + "\"";
}

std::string ModuleReportText(const tolv_player *player, const char *path, int32_t rules)
{
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_get_module_info(player, &info);
    // Restart is written in hex here but in decimal in the JSON. A negative duration means the
    // song was not found to end.
    std::string text =
        Line("file:", path) + Line("title:", info.title) + Line("tracker:", info.tracker) +
        Line("format:", FormatText(info)) +
        (Ft2ReadingText(info).empty() ? "" : Line("FT2:", Ft2ReadingText(info))) +
        Line("orders:", std::to_string(info.orders)) + Line("restart:", HexNumber(info.restart)) +
        Line("channels:", std::to_string(info.channels)) +
        Line("patterns:", std::to_string(info.patterns)) +
        Line("instruments:", std::to_string(info.instruments)) +
        Line("samples:", std::to_string(info.samples)) +
        Line("frequencies:", info.linear ? "linear" : "amiga") +
        Line("speed:", std::to_string(info.speed)) + Line("bpm:", std::to_string(info.bpm)) +
        Line("rules:", RulesName(rules)) +
        Line("length:", info.duration_ms < 0 ? "more than 4 hours (the song does not end)"
                                             : ClockText(info.duration_ms)) +
        Line("subsongs:", std::to_string(tolv_get_subsong_count(player)));
    // Each song the order table holds, where it starts and how long it plays, when there are
    // more than the one.
    const int songs = tolv_get_subsong_count(player);
    // The `songs > 1` test sits in the loop condition, so a module with only one song lists no
    // subsong lines.
    for (int i = 0; songs > 1 && i < songs; i++)
    {
        tolv_subsong_info song{};
        song.size = sizeof song;
        tolv_get_subsong_info(player, i, &song);
        text += "subsong " + std::to_string(i) + ": order " + HexNumber(song.start_order) + ", " +
                (song.duration_ms < 0 ? std::string("no end") : ClockText(song.duration_ms)) + "\n";
    }
    // A MOD's instruments are its samples, numbered 1..31 (15) as its trackers show them.
    for (int i = 1; i <= info.instruments && info.format == TOLV_FORMAT_MOD; i++)
    {
        char number[12];
        std::snprintf(number, sizeof number, "%02d", i);
        text += std::string("sample ") + number + ": " + tolv_instrument_name(player, i) +
                (tolv_instrument_samples(player, i) == 0 ? " (empty)\n" : "\n");
    }
    // XM instruments are numbered through HexNumber. Their samples are asked for from 1 but shown
    // from 0, so library sample 1 reads "sample 0".
    for (int i = 1; i <= info.instruments && info.format != TOLV_FORMAT_MOD; i++)
    {
        text += "instrument " + HexNumber(i) + ": " + tolv_instrument_name(player, i) + "\n";
        for (int s = 1; s <= tolv_instrument_samples(player, i); s++)
            text +=
                "  sample " + std::to_string(s - 1) + ": " + tolv_sample_name(player, i, s) + "\n";
    }
    return text;
}

std::string ModuleReportJson(const tolv_player *player, const char *path, int32_t rules)
{
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_get_module_info(player, &info);
    // The object is built by hand: `out` holding only "{" tells the lambda that a field is the
    // first and needs no comma before it.
    std::string out = "{";
    auto field = [&out](const char *name, const std::string &value)
    {
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += name;
        out += "\":";
        out += value;
    };
    field("file", JsonString(path));
    field("title", JsonString(info.title));
    field("tracker", JsonString(info.tracker));
    field("format", JsonString(FormatText(info)));
    // Only a MOD has a signature and an FT2 reading; for an XM both keys are left out.
    if (info.format == TOLV_FORMAT_MOD)
    {
        field("signature", JsonString(info.signature));
        field("ft2", JsonString(Ft2ReadingText(info)));
    }
    field("orders", std::to_string(info.orders));
    field("restart", std::to_string(info.restart));
    field("channels", std::to_string(info.channels));
    field("patterns", std::to_string(info.patterns));
    field("instrument_count", std::to_string(info.instruments));
    field("sample_count", std::to_string(info.samples));
    field("frequencies", info.linear ? "\"linear\"" : "\"amiga\"");
    field("speed", std::to_string(info.speed));
    field("bpm", std::to_string(info.bpm));
    field("rules", JsonString(RulesName(rules)));
    // An endless song gives null rather than a negative number.
    field("length_ms", info.duration_ms < 0 ? "null" : std::to_string(info.duration_ms));
    std::string songs = "[";
    // Unlike the text report, the subsongs array is written even for a single song.
    for (int i = 0; i < tolv_get_subsong_count(player); i++)
    {
        tolv_subsong_info song{};
        song.size = sizeof song;
        tolv_get_subsong_info(player, i, &song);
        songs += i > 0 ? ",{\"order\":" : "{\"order\":";
        songs += std::to_string(song.start_order) + ",\"length_ms\":";
        songs += song.duration_ms < 0 ? "null" : std::to_string(song.duration_ms);
        songs += '}';
    }
    field("subsongs", songs + "]");
    std::string instruments = "[";
    // Both formats share this array, with the samples numbered from 0 as in the XM text lines. A
    // MOD instrument with no samples gets an empty "samples" list.
    for (int i = 1; i <= info.instruments; i++)
    {
        instruments += i > 1 ? ",{\"number\":" : "{\"number\":";
        instruments += std::to_string(i);
        instruments += ",\"name\":";
        instruments += JsonString(tolv_instrument_name(player, i));
        instruments += ",\"samples\":[";
        for (int s = 1; s <= tolv_instrument_samples(player, i); s++)
        {
            instruments += s > 1 ? ",{\"number\":" : "{\"number\":";
            instruments += std::to_string(s - 1);
            instruments += ",\"name\":";
            instruments += JsonString(tolv_sample_name(player, i, s));
            instruments += '}';
        }
        instruments += "]}";
    }
    field("instruments", instruments + "]");
    return out + "}\n";
}

std::string ModuleErrorJson(const char *path, const std::string &error)
{
    // Ends with a newline, like ModuleReportJson, and carries only the path and the error text.
    return "{\"file\":" + JsonString(path) + ",\"error\":" + JsonString(error) + "}\n";
}

}  // namespace tolv
