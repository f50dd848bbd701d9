// One line of text on a page, drawn by the browser's 2D canvas in the face it finds by name
// ("Arial" is Arial, or the face the system puts in its place, as on Linux and Windows), by the
// same rules as the FreeType and GDI renderers: the height is the cell, advances are whole
// pixels, the line is placed by the SetTextAlign flags (library_platform.js).
#include "platform/text_raster.h"

#include "platform/web/web_calls.h"

#include <cstring>

int RasteriseLine(const TextLine &line, uint8_t *coverage, int32_t width, int32_t height)
{
    if (!coverage || width <= 0 || height <= 0)
        return 0;
    std::memset(coverage, 0, static_cast<size_t>(width) * height);
    if (!line.face || !line.text || line.cell_height <= 0)
        return 0;
    if (!tolv_web_draw_text(line.face, line.cell_height, line.weight, line.italic, line.x, line.y,
                            line.align, line.text, coverage, width, height))
    {
        std::memset(coverage, 0, static_cast<size_t>(width) * height);
        return 0;
    }
    return 1;
}
