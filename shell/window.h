// The program's one window and its GL context: created once by the main sequence, torn down
// by a close request (Esc or the window manager's close) or at the end, and the message pump
// that the frame loop runs once per frame.
#pragma once

#include "platform/window.h"

#include <cstdint>

// Process-wide handles, zero while not held.
extern WindowHandle window;
extern DeviceContext device_context;
extern GlContext gl_context;
extern int32_t pixel_format;    // format of the window's framebuffer, 0 while none
extern uint8_t quit_requested;  // 1 once the window was closed or a quit message came

// Creates the window and makes its GL context current on this thread; zero on failure, with
// what was created before the failing step left as it is.
int CreateGlWindow();
// Releases context, device context and window (what is still held), sets quit_requested.
void DestroyGlWindow();
// Handles every waiting message and returns when none is left; never waits.
void PumpMessages();
intptr_t WindowProc(WindowHandle hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam);
