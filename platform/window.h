// The program's window, its OpenGL context, its message queue and the millisecond clock,
// given to the shell in the terms the shell is written in (handles, numbered messages, a
// window procedure). platform/sdl/ implements it over SDL2, platform/win32/ over user32, GDI,
// WGL and winmm; the build picks one by target.
#pragma once

#include <cstdint>

// Message numbers the shell handles; the values are those of the window system the program
// was first written for, so that its window procedure reads the same.
// Where <windows.h> came first (MinGW's GL/gl.h includes it), its macros of the same names and
// values stand.
#ifndef WM_DESTROY
constexpr uint32_t WM_DESTROY = 2;
constexpr uint32_t WM_CLOSE = 16;
constexpr uint32_t WM_QUIT = 18;
constexpr uint32_t WM_KEYDOWN = 256;  // first parameter: key code, ASCII for Esc, Tab, Enter...
constexpr uint32_t WM_CHAR = 258;     // first parameter: character code, Esc is 27
#endif

// A window is named by a nonzero pointer-sized number; 0 means none. Its device context is
// what buffer swaps go to: the window system's own where it has one (Win32), else the window
// itself, named by the same number (SDL).
using WindowHandle = uintptr_t;
using DeviceContext = uintptr_t;
struct PlatformGlContext;
using GlContext = PlatformGlContext *;  // null while none

// A window procedure's result is pointer-sized, as messages may answer with a handle.
using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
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

// Sets the framebuffer format for the windows created after it (SDL fixes the format when a
// window is created, Win32 in SetWindowPixelFormat). Zero when the request cannot be expressed.
int RequestPixelFormat(const PixelFormatRequest &request);

// Creates an undecorated, visible window whose messages go to `procedure`, its class
// registered for the executable module `module` (ProgramModuleHandle(); null: the program
// itself; SDL needs none). 0 on failure.
WindowHandle CreatePopupWindow(void *module, const char *title, int x, int y, int width, int height,
                               WindowProcedure procedure);
// Raises the window and gives it the keyboard focus.
void ShowAndFocusWindow(WindowHandle window);
// Hides the mouse cursor over the program's windows.
void HideMouseCursor();
// Destroys the window: the procedure gets WM_DESTROY first, as the window still exists.
void DestroyPlatformWindow(WindowHandle window);

// The window's device context; 0 when the window does not exist.
DeviceContext GetWindowDeviceContext(WindowHandle window);
// Gives the device context back to its window; the handle is not used afterwards.
void ReleaseWindowDeviceContext(WindowHandle window, DeviceContext device_context);
// Gives the window's framebuffer the closest pixel format to the last request and returns its
// number; 0 when none matches or it cannot be set. Where the format was fixed when the window
// was created (SDL), this only reports it.
int32_t SetWindowPixelFormat(DeviceContext device_context);

// Creates a fixed-function (compatibility) GL context on the window. Null on failure, and
// also when the framebuffer it gets is not double-buffered or has less depth than requested.
GlContext CreateGlContext(DeviceContext device_context);
// Makes the context current on the calling thread (null: none). Zero on failure.
int MakeGlContextCurrent(DeviceContext device_context, GlContext context);
void DeleteGlContext(GlContext context);
void SwapWindowBuffers(DeviceContext device_context);

// Takes the next waiting message into `message`, without waiting: zero when none is left.
int PeekWindowMessage(WindowMessage *message);
// Turns a key press into the WM_CHAR message of the character it types, queued behind it
// (Esc gives 27). Over SDL only control characters (Esc, Enter, Backspace, Tab) need this;
// printable ones arrive as WM_CHAR already.
void TranslateWindowMessage(const WindowMessage &message);
// Hands a message to its window's procedure; messages to no window or to a window that no
// longer exists go nowhere. Returns the procedure's result.
intptr_t DispatchWindowMessage(const WindowMessage &message);
// Calls the window's procedure at once and returns its result (0 if the window is gone).
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam);
// Queues a message for a later PeekWindowMessage. Zero when the queue is full.
int PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues WM_QUIT for the calling thread.
void PostQuitWindowMessage(int exit_code);
// The window system's handling of messages a window procedure leaves alone (nothing, over
// SDL; on Win32 this is where a system close request becomes WM_CLOSE).
intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

// What the window system said about the last call that failed here, for a diagnostic; empty
// when it said nothing.
const char *WindowSystemError();

// Milliseconds of a monotonic clock since the system started, wrapping at 2^32.
uint32_t ReadMillisecondClock();
