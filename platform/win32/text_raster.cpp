// One line of text through GDI: a TrueType font drawn anti-aliased, white on black, with
// ExtTextOut into a 32-bit bottom-up DIB section the size of the image. Any colour byte of a
// pixel is then the coverage, and the DIB's rows are already bottom scanline first.
#include "platform/text_raster.h"

#include <cstring>

#include <windows.h>

namespace
{

// The GDI objects of one call, released in the reverse order of their making.
struct TextSurface
{
    HWND reference_window;  // the foreground window whose device context the memory DC matches
    HDC reference;
    HDC memory;
    HBITMAP bitmap;
    HGDIOBJ earlier_bitmap;
    HFONT font;
    HGDIOBJ earlier_font;
};

void ReleaseSurface(TextSurface &surface)
{
    if (surface.font != nullptr)
    {
        SelectObject(surface.memory, surface.earlier_font);
        DeleteObject(surface.font);
    }
    if (surface.bitmap != nullptr)
    {
        SelectObject(surface.memory, surface.earlier_bitmap);
        DeleteObject(surface.bitmap);
    }
    if (surface.memory != nullptr)
        DeleteDC(surface.memory);
    // Only the format of the reference matters; it is given back at once, not left held.
    if (surface.reference != nullptr)
        ReleaseDC(surface.reference_window, surface.reference);
}

}  // namespace

int RasteriseLine(const TextLine &line, uint8_t *coverage, int32_t width, int32_t height)
{
    if (!coverage || width <= 0 || height <= 0)
        return 0;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::memset(coverage, 0, pixels);
    if (!line.face || !line.text || line.cell_height <= 0)
        return 0;

    TextSurface surface{};
    surface.reference_window = GetForegroundWindow();
    surface.reference = GetDC(surface.reference_window);
    surface.memory = CreateCompatibleDC(surface.reference);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: bottom-up, the first row in memory is the bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    if (surface.memory != nullptr)
        surface.bitmap = CreateDIBSection(surface.memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (surface.bitmap == nullptr || bits == nullptr)
    {
        ReleaseSurface(surface);
        return 0;
    }
    surface.earlier_bitmap = SelectObject(surface.memory, surface.bitmap);

    // A positive height asks for the cell height (ascent plus descent); FF_ROMAN with default
    // pitch (16) is what the title card has always asked for.
    surface.font = CreateFontA(line.cell_height, 0, 0, 0, line.weight, line.italic ? TRUE : FALSE,
                               FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                               CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_ROMAN, line.face);
    if (surface.font == nullptr)
    {
        ReleaseSurface(surface);
        return 0;
    }
    surface.earlier_font = SelectObject(surface.memory, surface.font);

    SetBkMode(surface.memory, TRANSPARENT);
    SetTextColor(surface.memory, RGB(255, 255, 255));
    SetTextAlign(surface.memory, line.align);
    ExtTextOutA(surface.memory, line.x, line.y, 0, nullptr, line.text,
                static_cast<UINT>(std::strlen(line.text)), nullptr);
    GdiFlush();  // the DIB's memory holds the text only once GDI has finished drawing

    // White text: blue, green and red carry the same coverage; blue is byte 0 of a DIB pixel.
    const uint8_t *pixel = static_cast<const uint8_t *>(bits);
    for (size_t i = 0; i < pixels; ++i)
        coverage[i] = pixel[i * 4];

    ReleaseSurface(surface);
    return 1;
}
