// The program's window, its OpenGL context, its message queue and the millisecond clock,
// given to the shell in the terms the shell is written in (handles, numbered messages, a
// window procedure) while the window system underneath stays in platform/window.cpp.
#pragma once

#include <cstdint>

// Message numbers the shell handles; the values are those of the window system the program
// was first written for, so that its window procedure reads the same.
constexpr uint32_t WM_DESTROY = 2;
constexpr uint32_t WM_CLOSE = 16;
constexpr uint32_t WM_QUIT = 18;
constexpr uint32_t WM_KEYDOWN = 256;  // first parameter: key code, ASCII for Esc, Tab, Enter...
constexpr uint32_t WM_CHAR = 258;     // first parameter: character code, Esc is 27

// A window is named by a nonzero number; 0 means none. The device context of a window (what
// buffer swaps go to) is the window itself here, named by the same number.
using WindowHandle = uint32_t;
using DeviceContext = uint32_t;
struct PlatformGlContext;
using GlContext = PlatformGlContext *;  // null while none

using WindowProcedure = int32_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                    intptr_t lparam);

struct WindowMessage
{
    WindowHandle window;  // 0 for messages to the thread (WM_QUIT)
    uint32_t message;     // WM_...
    uintptr_t wparam;
    intptr_t lparam;
};

// Framebuffer the GL window asks for.
struct PixelFormatRequest
{
    int color_bits;     // bits of a colour pixel, 32: 8 each of red, green, blue and 8 unused
    int alpha_bits;     // bits of those kept as destination alpha, 0
    int depth_bits;     // depth buffer bits, 24
    int double_buffer;  // 1: drawing goes to a back buffer shown by SwapWindowBuffers
};

// Connects to the display. Zero when no real display can be had (the window system would
// otherwise fall back to drawing offscreen, where nobody sees the program).
int OpenDisplay();

// Sets the framebuffer format for the windows created after it (the format is fixed when a
// window is created). Zero when the request cannot be expressed.
int RequestPixelFormat(const PixelFormatRequest &request);

// Creates an undecorated, visible window whose messages go to `procedure`. 0 on failure.
WindowHandle CreatePopupWindow(const char *title, int x, int y, int width, int height,
                               WindowProcedure procedure);
// Raises the window and gives it the keyboard focus.
void ShowAndFocusWindow(WindowHandle window);
// Hides the mouse cursor over the program's windows.
void HideMouseCursor();
// Destroys the window: the procedure gets WM_DESTROY first, as the window still exists.
void DestroyPlatformWindow(WindowHandle window);

// The window's device context (the window itself); 0 when the window does not exist.
DeviceContext GetWindowDeviceContext(WindowHandle window);
// The pixel format the window's framebuffer has; 0 when unknown.
int32_t GetWindowPixelFormat(DeviceContext device_context);

// Creates a fixed-function (compatibility) GL context on the window. Null on failure, and
// also when the framebuffer it gets is not double-buffered or has less depth than requested.
GlContext CreateGlContext(DeviceContext device_context);
// Makes the context current on the calling thread (null: none). Zero on failure.
int MakeGlContextCurrent(DeviceContext device_context, GlContext context);
void DeleteGlContext(GlContext context);
void SwapWindowBuffers(DeviceContext device_context);

// Takes the next waiting message into `message`, without waiting: zero when none is left.
int PeekWindowMessage(WindowMessage *message);
// Turns a key press that types a control character (Esc, Enter, Backspace, Tab) into a
// WM_CHAR message queued behind it; printable characters arrive as WM_CHAR already.
void TranslateWindowMessage(const WindowMessage &message);
// Hands a message to its window's procedure; messages to no window or to a window that no
// longer exists go nowhere. Returns the procedure's result.
int32_t DispatchWindowMessage(const WindowMessage &message);
// Calls the window's procedure at once and returns its result (0 if the window is gone).
int32_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues a message for a later PeekWindowMessage. Zero when the queue is full.
int PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues WM_QUIT.
void PostQuitMessage(int exit_code);
// What a window procedure returns for messages it leaves alone: nothing to do here.
int32_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wparam,
                               intptr_t lparam);

// What the window system said about the last call that failed here, for a diagnostic; empty
// when it said nothing.
const char *WindowSystemError();

// Milliseconds of a monotonic clock since the system started, wrapping at 2^32.
uint32_t ReadMillisecondClock();
