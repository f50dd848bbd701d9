// One line of text through FreeType, with the face chosen by fontconfig. It stands in for a
// Windows memory bitmap with a TrueType font and ExtTextOut, so it follows that renderer's rules:
// a positive height is the cell height (ascent plus descent), advances are whole pixels, there
// is no kerning, and the line is placed by the SetTextAlign flags.
#include "platform/text_raster.h"

#include <cmath>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace
{

// Windows-1252 code points for bytes 0x80..0x9F; the other bytes equal their Latin-1 code points.
const uint16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t CodePointOf(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? CP1252_HIGH[byte - 0x80] : byte;
}

struct MatchedFace
{
    char path[1024];  // font file, NUL-terminated
    int index;        // face index within the file
    int is_bold;      // the file's own weight is bold or heavier
    int is_slanted;   // the file's own style is italic or oblique
};

// Asks fontconfig for the scalable face closest to the name, weight and style, as the Windows
// font mapper substitutes a near face when the named one is missing.
int MatchFace(const char *name, int weight, int italic, MatchedFace &out)
{
    if (!FcInit())
        return 0;
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return 0;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return 0;
    int found = 0;
    FcChar8 *file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        std::strlen(reinterpret_cast<const char *>(file)) < sizeof out.path)
    {
        std::strcpy(out.path, reinterpret_cast<const char *>(file));
        out.index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        int face_weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &face_weight);
        int face_slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_SLANT, 0, &face_slant);
        out.is_bold = face_weight >= FC_WEIGHT_DEMIBOLD;
        out.is_slanted = face_slant != FC_SLANT_ROMAN;
        found = 1;
    }
    FcPatternDestroy(match);
    return found;
}

struct LineMetrics
{
    int ascent;       // pixels above the baseline of the cell
    int descent;      // pixels below it
    FT_Pos embolden;  // synthetic emboldening, 26.6 pixels, 0 for none
    int slant;        // non-zero to shear the outlines into a synthetic italic
};

// Loads glyph `index` into the face's slot as an anti-aliased bitmap, with the synthetic bold
// and italic that the Windows renderer applies when the file lacks them.
int RenderGlyph(FT_Face face, FT_UInt index, const LineMetrics &metrics)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))
        return 0;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        if (metrics.slant)
        {
            // About 12 degrees of shear: x += y * 0.207.
            FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (metrics.embolden)
            FT_Outline_Embolden(&slot->outline, metrics.embolden);
    }
    return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

// Whole-pixel advance of the glyph in the slot, widened by the synthetic bold.
int AdvanceOf(FT_GlyphSlot slot, const LineMetrics &metrics)
{
    return static_cast<int>((slot->advance.x + metrics.embolden + 32) >> 6);
}

void BlitGlyph(FT_GlyphSlot slot, int left, int top, uint8_t *coverage, int32_t width,
               int32_t height)
{
    const FT_Bitmap &bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
    {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= height)
            continue;
        const unsigned char *src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        // The buffer holds the bottom scanline first.
        uint8_t *dst = coverage + static_cast<size_t>(height - 1 - y) * width;
        for (unsigned col = 0; col < bitmap.width; ++col)
        {
            const int x = left + static_cast<int>(col);
            if (x < 0 || x >= width)
                continue;
            // Overlapping glyphs keep the stronger coverage, as ink painted twice stays ink.
            if (src[col] > dst[x])
                dst[x] = src[col];
        }
    }
}

int DrawLine(FT_Face face, const TextLine &line, const LineMetrics &metrics, uint8_t *coverage,
             int32_t width, int32_t height)
{
    const size_t length = std::strlen(line.text);
    int total = 0;
    for (size_t i = 0; i < length; ++i)
    {
        FT_UInt index = FT_Get_Char_Index(face, CodePointOf(line.text[i]));
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))
            continue;
        total += AdvanceOf(face->glyph, metrics);
    }

    int x = line.x;
    int y = line.y;
    if (line.align & TEXT_ALIGN_UPDATE_POSITION)
        x = y = 0;
    switch (line.align & TEXT_ALIGN_CENTER)
    {
        case TEXT_ALIGN_RIGHT: x -= total; break;
        case TEXT_ALIGN_CENTER: x -= total / 2; break;
        default: break;
    }
    switch (line.align & TEXT_ALIGN_BASELINE)
    {
        case TEXT_ALIGN_BASELINE: break;
        case TEXT_ALIGN_BOTTOM: y -= metrics.descent; break;
        default: y += metrics.ascent; break;  // top of the cell
    }

    for (size_t i = 0; i < length; ++i)
    {
        FT_UInt index = FT_Get_Char_Index(face, CodePointOf(line.text[i]));
        if (!RenderGlyph(face, index, metrics))
            continue;
        FT_GlyphSlot slot = face->glyph;
        BlitGlyph(slot, x + slot->bitmap_left, y - slot->bitmap_top, coverage, width, height);
        x += AdvanceOf(slot, metrics);
    }
    return 1;
}

}  // namespace

int RasteriseLine(const TextLine &line, uint8_t *coverage, int32_t width, int32_t height)
{
    if (!coverage || width <= 0 || height <= 0)
        return 0;
    std::memset(coverage, 0, static_cast<size_t>(width) * height);
    if (!line.face || !line.text || line.cell_height <= 0)
        return 0;

    MatchedFace matched{};
    if (!MatchFace(line.face, line.weight, line.italic, matched))
        return 0;

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return 0;
    int ok = 0;
    FT_Face face = nullptr;
    if (FT_New_Face(library, matched.path, matched.index, &face) == 0)
    {
        // The cell is the Windows ascent plus descent from the OS/2 table; the em is a part of it.
        long cell_units = face->ascender - face->descender;
        long ascent_units = face->ascender;
        const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0)
        {
            cell_units = os2->usWinAscent + os2->usWinDescent;
            ascent_units = os2->usWinAscent;
        }
        if (cell_units > 0 && face->units_per_EM > 0)
        {
            const double scale =
                static_cast<double>(line.cell_height) / static_cast<double>(cell_units);
            const long ppem = std::lround(scale * face->units_per_EM);
            if (ppem > 0 && ppem < 0x8000 && FT_Set_Pixel_Sizes(face, 0, ppem) == 0)
            {
                LineMetrics metrics{};
                metrics.ascent =
                    static_cast<int>(std::lround(scale * static_cast<double>(ascent_units)));
                metrics.descent = line.cell_height - metrics.ascent;
                if (line.weight >= 600 && !matched.is_bold)
                    metrics.embolden = (ppem * 64) / 24;
                metrics.slant = line.italic && !matched.is_slanted;
                ok = DrawLine(face, line, metrics, coverage, width, height);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}
