// The window, GL context, message queue and clock over user32, GDI, WGL and winmm. The shell's
// handles and numbered messages are Windows' own here, so each operation is one or two calls;
// one window procedure of ours hands each window's messages to the procedure it was made with.
#include "platform/window.h"

#include <windows.h>

// The shell's message numbers are Windows' own.
static_assert(WM_DESTROY == 2 && WM_CLOSE == 16 && WM_QUIT == 18 && WM_KEYDOWN == 256 &&
              WM_CHAR == 258);

namespace
{

struct WindowEntry
{
    HWND window;  // null for a free entry
    WindowProcedure procedure;
};

constexpr int MAX_WINDOWS = 8;

WindowEntry windows[MAX_WINDOWS];
// The procedure of the window being created: messages arrive inside CreateWindowExA, before
// the window has an entry.
WindowProcedure creating_procedure;

// The framebuffer every window gets in SetWindowPixelFormat; filled by RequestPixelFormat.
PIXELFORMATDESCRIPTOR pixel_format_descriptor;

WindowEntry *FindWindowEntry(HWND window)
{
    if (window == nullptr)
        return nullptr;
    for (WindowEntry &entry : windows)
        if (entry.window == window)
            return &entry;
    return nullptr;
}

HWND ToHwnd(WindowHandle window)
{
    return reinterpret_cast<HWND>(window);
}

HDC ToHdc(DeviceContext device_context)
{
    return reinterpret_cast<HDC>(device_context);
}

LRESULT CALLBACK ForwardMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    const WindowEntry *entry = FindWindowEntry(window);
    WindowProcedure procedure = entry != nullptr ? entry->procedure : creating_procedure;
    if (procedure == nullptr)
        return DefWindowProcA(window, message, wparam, lparam);
    return procedure(reinterpret_cast<WindowHandle>(window), message, wparam, lparam);
}

MSG ToMsg(const WindowMessage &message)
{
    MSG msg{};
    msg.hwnd = ToHwnd(message.window);
    msg.message = message.message;
    msg.wParam = message.wparam;
    msg.lParam = message.lparam;
    return msg;
}

}  // namespace

// Windows has its display from the start; without one (Wine with no X server) the window
// creation fails instead.
int OpenDisplay()
{
    return 1;
}

int RequestPixelFormat(const PixelFormatRequest &request)
{
    PIXELFORMATDESCRIPTOR &pfd = pixel_format_descriptor;
    pfd = PIXELFORMATDESCRIPTOR{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (request.double_buffer)
        pfd.dwFlags |= PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<BYTE>(request.color_bits);
    pfd.cAlphaBits = static_cast<BYTE>(request.alpha_bits);
    pfd.cDepthBits = static_cast<BYTE>(request.depth_bits);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return 1;
}

WindowHandle CreatePopupWindow(void *module, const char *title, int x, int y, int width, int height,
                               WindowProcedure procedure)
{
    WindowEntry *entry = nullptr;
    for (WindowEntry &e : windows)
        if (e.window == nullptr)
        {
            entry = &e;
            break;
        }
    if (entry == nullptr)
        return 0;
    HINSTANCE instance = module ? static_cast<HINSTANCE>(module) : GetModuleHandleA(nullptr);
    // One class per title, registered on first use: the program's window is class and title
    // "fis". The class keeps its own device context, which the GL context is made on.
    WNDCLASSA window_class{};
    window_class.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    window_class.lpfnWndProc = ForwardMessage;
    window_class.hInstance = instance;
    window_class.lpszClassName = title;
    if (RegisterClassA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return 0;
    creating_procedure = procedure;
    HWND window = CreateWindowExA(0, title, title, WS_POPUP | WS_VISIBLE, x, y, width, height,
                                  nullptr, nullptr, instance, nullptr);
    creating_procedure = nullptr;
    if (window == nullptr)
        return 0;
    *entry = {window, procedure};
    return reinterpret_cast<WindowHandle>(window);
}

void ShowAndFocusWindow(WindowHandle window)
{
    ShowWindow(ToHwnd(window), SW_SHOW);
    UpdateWindow(ToHwnd(window));
    SetFocus(ToHwnd(window));
}

void HideMouseCursor()
{
    ShowCursor(FALSE);
}

void DestroyPlatformWindow(WindowHandle window)
{
    // WM_DESTROY reaches the window's procedure inside DestroyWindow; the entry goes after.
    DestroyWindow(ToHwnd(window));
    if (WindowEntry *entry = FindWindowEntry(ToHwnd(window)))
        *entry = {};
}

DeviceContext GetWindowDeviceContext(WindowHandle window)
{
    return reinterpret_cast<DeviceContext>(GetDC(ToHwnd(window)));
}

void ReleaseWindowDeviceContext(WindowHandle window, DeviceContext device_context)
{
    ReleaseDC(ToHwnd(window), ToHdc(device_context));
}

int32_t SetWindowPixelFormat(DeviceContext device_context)
{
    HDC dc = ToHdc(device_context);
    const int format = ChoosePixelFormat(dc, &pixel_format_descriptor);
    if (format == 0 || !SetPixelFormat(dc, format, &pixel_format_descriptor))
        return 0;
    return format;
}

GlContext CreateGlContext(DeviceContext device_context)
{
    HDC dc = ToHdc(device_context);
    // ChoosePixelFormat takes the closest format there is; one whose swaps show nothing or
    // that lacks the depth the program clears and writes is no match.
    PIXELFORMATDESCRIPTOR got{};
    const int format = GetPixelFormat(dc);
    if (format == 0 || DescribePixelFormat(dc, format, sizeof got, &got) == 0)
        return nullptr;
    const bool wants_double = (pixel_format_descriptor.dwFlags & PFD_DOUBLEBUFFER) != 0;
    if ((wants_double && !(got.dwFlags & PFD_DOUBLEBUFFER)) ||
        got.cDepthBits < pixel_format_descriptor.cDepthBits)
        return nullptr;
    return reinterpret_cast<GlContext>(wglCreateContext(dc));
}

int MakeGlContextCurrent(DeviceContext device_context, GlContext context)
{
    return wglMakeCurrent(ToHdc(device_context), reinterpret_cast<HGLRC>(context)) != FALSE;
}

void DeleteGlContext(GlContext context)
{
    if (context != nullptr)
        wglDeleteContext(reinterpret_cast<HGLRC>(context));
}

void SwapWindowBuffers(DeviceContext device_context)
{
    SwapBuffers(ToHdc(device_context));
}

int PeekWindowMessage(WindowMessage *message)
{
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return 0;
    *message = {reinterpret_cast<WindowHandle>(msg.hwnd), msg.message, msg.wParam, msg.lParam};
    return 1;
}

void TranslateWindowMessage(const WindowMessage &message)
{
    // Translation reads only the window, the message and its parameters.
    const MSG msg = ToMsg(message);
    TranslateMessage(&msg);
}

intptr_t DispatchWindowMessage(const WindowMessage &message)
{
    const MSG msg = ToMsg(message);
    return DispatchMessageA(&msg);
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return SendMessageA(ToHwnd(window), message, wparam, lparam);
}

int PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return PostMessageA(ToHwnd(window), message, wparam, lparam) != FALSE;
}

void PostQuitWindowMessage(int exit_code)
{
    PostQuitMessage(exit_code);
}

intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam)
{
    return DefWindowProcA(ToHwnd(window), message, wparam, lparam);
}

const char *WindowSystemError()
{
    // The calling thread's last error in the system's words, without its line break.
    static char text[256];
    const DWORD error = GetLastError();
    text[0] = '\0';
    if (error != 0)
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, error, 0, text, sizeof text, nullptr);
    return text;
}

uint32_t ReadMillisecondClock()
{
    return timeGetTime();
}
