// Reads the top rows of a screenshot (8-bit grey, width x rows bytes, top row first) and
// checks that the overlay row holds exactly the font's glyphs of "time:" and digits from the
// left edge, each cell 4 x 6 pixels, and that nothing else in the row is lit. Prints the
// milliseconds shown; exit status 0 when the row is right, 1 otherwise.
#include "data/font_bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int CELL_W = 4;
constexpr int CELL_H = 6;

bool GlyphTexel(int code, int column, int row)
{
    int g = code - 32;
    int c = CELL_W * (g % 16) + column;
    int r = CELL_H * (g / 16) + row;
    return (FONT_BITMAP[8 * r + c / 8] >> (c % 8)) & 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s GREY_FILE WIDTH ROWS\n", argv[0]);
        return 2;
    }
    int width = std::atoi(argv[2]);
    int rows = std::atoi(argv[3]);
    std::vector<unsigned char> grey(static_cast<size_t>(width) * rows);
    FILE *file = std::fopen(argv[1], "rb");
    if (file == nullptr || std::fread(grey.data(), 1, grey.size(), file) != grey.size())
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::fclose(file);
    auto pixel = [&](int x, int y) { return grey[static_cast<size_t>(y) * width + x]; };

    // Decode cells from the left while they match a glyph exactly; a dark cell ends the text
    // (the blank, and the glyphs without lit texels, add nothing to the picture).
    std::string text;
    int cells = width / CELL_W;
    for (int cell = 0; cell < cells; cell++)
    {
        bool dark = true;
        for (int y = 0; y < CELL_H; y++)
            for (int x = 0; x < CELL_W; x++)
                dark = dark && pixel(cell * CELL_W + x, y) == 0;
        if (dark)
            break;
        int match = -1;
        for (int code = 33; code < 127 && match < 0; code++)
        {
            bool same = true;
            for (int y = 0; y < CELL_H && same; y++)
                for (int x = 0; x < CELL_W && same; x++)
                    same = (pixel(cell * CELL_W + x, y) == 255) == GlyphTexel(code, x, y) &&
                           (pixel(cell * CELL_W + x, y) == 0 || pixel(cell * CELL_W + x, y) == 255);
            if (same)
                match = code;
        }
        if (match < 0)
            break;
        text += static_cast<char>(match);
    }
    std::printf("%s\n", text.c_str());

    size_t digits = text.size() > 5 ? text.find_first_not_of("0123456789", 5) : 0;
    if (text.compare(0, 5, "time:") != 0 || text.size() == 5 || digits != std::string::npos)
    {
        std::fprintf(stderr, "overlay row reads \"%s\", not \"time:\" and digits\n", text.c_str());
        return 1;
    }
    // Past the text, the overlay row is dark.
    for (int y = 0; y < CELL_H && y < rows; y++)
        for (int x = static_cast<int>(text.size()) * CELL_W; x < width; x++)
            if (pixel(x, y) != 0)
            {
                std::fprintf(stderr, "lit pixel at %d,%d beyond the text\n", x, y);
                return 1;
            }
    return 0;
}
