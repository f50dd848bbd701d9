// Window, GL context and message pump. The release routine tests each handle and zeroes it,
// so that the window procedure and the end of the main sequence may both call it.
#include "shell/window.h"

#include "shell/startup.h"

WindowHandle window;
DeviceContext device_context;
GlContext gl_context;
int32_t pixel_format;
uint8_t quit_requested;

namespace
{

constexpr const char *WINDOW_TITLE = "fis";
constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 600;

// 32-bit colour without destination alpha, 24-bit depth, double-buffered.
const PixelFormatRequest pixel_format_request = {32, 0, 24, 1};

// The one message record the pump reuses.
WindowMessage message_record;

}  // namespace

int CreateGlWindow()
{
    // The display stands where the window class is registered: both must exist before any
    // window, and the framebuffer format is fixed when the window is created (or, on Windows,
    // when its pixel format is set).
    if (!OpenDisplay() || !RequestPixelFormat(pixel_format_request))
        return 0;
    window = CreatePopupWindow(module_handle, WINDOW_TITLE, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT,
                               WindowProc);
    if (window == 0)
        return 0;
    ShowAndFocusWindow(window);
    HideMouseCursor();
    device_context = GetWindowDeviceContext(window);
    pixel_format = SetWindowPixelFormat(device_context);
    if (pixel_format == 0)
        return 0;
    gl_context = CreateGlContext(device_context);
    if (gl_context == nullptr)
        return 0;
    if (!MakeGlContextCurrent(device_context, gl_context))
        return 0;
    quit_requested = 0;
    return 1;
}

void DestroyGlWindow()
{
    if (window != 0)
    {
        if (device_context != 0)
        {
            if (gl_context != nullptr)
            {
                MakeGlContextCurrent(device_context, nullptr);
                DeleteGlContext(gl_context);
                gl_context = nullptr;
            }
            ReleaseWindowDeviceContext(window, device_context);
            device_context = 0;
        }
        DestroyPlatformWindow(window);
        window = 0;
    }
    quit_requested = 1;
}

void PumpMessages()
{
    while (PeekWindowMessage(&message_record))
    {
        if (message_record.message == WM_QUIT)
        {
            quit_requested = 1;
            continue;
        }
        TranslateWindowMessage(message_record);
        DispatchWindowMessage(message_record);
    }
}

intptr_t WindowProc(WindowHandle hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
        case WM_DESTROY: PostQuitWindowMessage(0); return 0;
        case WM_CLOSE: DestroyGlWindow(); return 0;
        case WM_CHAR:
            if (wparam == 27)
                SendWindowMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        default: return DefaultWindowProcedure(hwnd, message, wparam, lparam);
    }
}
