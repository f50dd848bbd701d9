// The window, GL context, message queue and clock on a page. The window is the page's canvas,
// the context WebGL with Emscripten's emulation of the fixed-function pipeline over it; the
// page's key presses become the numbered messages of platform/window.h. A buffer swap waits
// for the browser's next frame, which is when a page shows what was drawn, and lets the
// player's output thread catch up meanwhile (platform/web/threads.cpp).
#include "platform/window.h"

#include "platform/queue/posted_messages.h"

#include "platform/web/scheduler.h"
#include "platform/web/web_calls.h"

namespace
{

constexpr WindowHandle CANVAS_WINDOW = 1;  // a page has one canvas for the program

WindowHandle canvas_window;  // CANVAS_WINDOW while the window exists, else 0
WindowProcedure canvas_procedure;
PixelFormatRequest requested_format;
bool close_sent;  // the page's close request has been handed out

}  // namespace

int OpenDisplay()
{
    return tolv_web_canvas_open(0, 0);
}

const char *WindowSystemError()
{
    return "";
}

int RequestPixelFormat(const PixelFormatRequest &request)
{
    requested_format = request;
    return 1;
}

WindowHandle CreatePopupWindow(void *, const char *, int, int, int width, int height,
                               WindowProcedure procedure)
{
    if (canvas_window != 0 || !tolv_web_canvas_open(width, height))
        return 0;
    canvas_window = CANVAS_WINDOW;
    canvas_procedure = procedure;
    return canvas_window;
}

// The canvas takes the keyboard focus when it is made; the cursor is the canvas's style.
void ShowAndFocusWindow(WindowHandle) {}

void HideMouseCursor() {}

void DestroyPlatformWindow(WindowHandle window)
{
    if (window == 0 || window != canvas_window)
        return;
    SendWindowMessage(window, WM_DESTROY, 0, 0);
    canvas_window = 0;
    canvas_procedure = nullptr;
    tolv_web_canvas_close();
}

DeviceContext GetWindowDeviceContext(WindowHandle window)
{
    return window != 0 && window == canvas_window ? window : 0;
}

void ReleaseWindowDeviceContext(WindowHandle, DeviceContext) {}

// WebGL fixes the framebuffer when the context is made.
int32_t SetWindowPixelFormat(DeviceContext device_context)
{
    return device_context != 0 && device_context == canvas_window ? 1 : 0;
}

GlContext CreateGlContext(DeviceContext device_context)
{
    if (device_context == 0 || device_context != canvas_window)
        return nullptr;
    // A canvas's WebGL is always double-buffered; its depth is what the browser gave.
    const int context =
        tolv_web_gl_create(requested_format.depth_bits, requested_format.alpha_bits);
    return reinterpret_cast<GlContext>(static_cast<uintptr_t>(context));
}

int MakeGlContextCurrent(DeviceContext device_context, GlContext context)
{
    if (context != nullptr && (device_context == 0 || device_context != canvas_window))
        return 0;
    tolv_web_gl_make_current(static_cast<int>(reinterpret_cast<uintptr_t>(context)));
    return 1;
}

void DeleteGlContext(GlContext context)
{
    if (context != nullptr)
        tolv_web_gl_delete(static_cast<int>(reinterpret_cast<uintptr_t>(context)));
}

void SwapWindowBuffers(DeviceContext)
{
    tolv_web_wait_frame();
    tolv::RunWebThreads();
}

int PeekWindowMessage(WindowMessage *message)
{
    if (TakePostedMessage(message))
        return 1;
    // The page's close control, as a window manager's close request.
    if (canvas_window != 0 && !close_sent && tolv_web_close_requested())
    {
        close_sent = true;
        *message = {canvas_window, WM_CLOSE, 0, 0};
        return 1;
    }
    int key = 0, character = 0;
    while (tolv_web_next_key(&key, &character))
    {
        // A printable character comes as WM_CHAR alone; a control key as WM_KEYDOWN, which
        // TranslateWindowMessage turns into its WM_CHAR.
        if (character >= 32)
            *message = {canvas_window, WM_CHAR, uintptr_t(character), 0};
        else if (key != 0)
            *message = {canvas_window, WM_KEYDOWN, uintptr_t(key), 0};
        else
            continue;
        return 1;
    }
    return 0;
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (window == 0 || window != canvas_window || canvas_procedure == nullptr)
        return 0;
    return canvas_procedure(window, message, wparam, lparam);
}

intptr_t DefaultWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

uint32_t ReadMillisecondClock()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(tolv_web_now_ms()));
}
