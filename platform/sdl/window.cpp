// The window, GL context, message queue and clock over SDL2. SDL events become the numbered
// messages of platform/window.h; messages the program posts itself (a translated Esc, the
// quit message) wait in a small queue that is read before SDL's.
#include "platform/window.h"

#include "platform/queue/posted_messages.h"

#include <SDL2/SDL.h>
#include <cstring>
#include <ctime>

namespace
{

struct WindowEntry
{
    WindowHandle window;  // SDL window id, 0 for a free entry
    WindowProcedure procedure;
};

constexpr int MAX_WINDOWS = 8;

WindowEntry windows[MAX_WINDOWS];
int requested_depth_bits;  // depth the last pixel format request asked for, in bits

WindowEntry *FindWindowEntry(WindowHandle window)
{
    if (window == 0)
        return nullptr;
    for (WindowEntry &entry : windows)
        if (entry.window == window)
            return &entry;
    return nullptr;
}

SDL_Window *FindSdlWindow(uintptr_t id)
{
    return id != 0 && id <= UINT32_MAX ? SDL_GetWindowFromID(static_cast<uint32_t>(id)) : nullptr;
}

// Decodes one UTF-8 sequence at `text`; returns its length in bytes (0 at the end).
int DecodeUtf8(const char *text, uint32_t *code)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    if (s[0] == 0)
        return 0;
    int length = s[0] < 0x80 ? 1 : s[0] < 0xE0 ? 2 : s[0] < 0xF0 ? 3 : 4;
    uint32_t value = length == 1 ? s[0] : s[0] & (0x3F >> (length - 1));
    for (int i = 1; i < length; i++)
    {
        if ((s[i] & 0xC0) != 0x80)
            return i;  // broken sequence: skip what was read
        value = (value << 6) | (s[i] & 0x3F);
    }
    *code = value;
    return length;
}

// Turns one SDL event into a message; zero for events the program has no message for.
int ConvertEvent(const SDL_Event &event, WindowMessage *message)
{
    switch (event.type)
    {
        case SDL_QUIT: *message = {0, WM_QUIT, 0, 0}; return 1;
        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_CLOSE)
                return 0;
            *message = {event.window.windowID, WM_CLOSE, 0, 0};
            return 1;
        case SDL_KEYDOWN:
            *message = {event.key.windowID, WM_KEYDOWN,
                        static_cast<uintptr_t>(event.key.keysym.sym), 0};
            return 1;
        case SDL_TEXTINPUT:
        {
            // One WM_CHAR per character; all after the first wait in the posted queue.
            const char *text = event.text.text;
            int count = 0;
            uint32_t code = 0;
            for (int length; (length = DecodeUtf8(text, &code)) > 0; text += length)
            {
                if (count++ == 0)
                    *message = {event.text.windowID, WM_CHAR, code, 0};
                else
                    PostWindowMessage(event.text.windowID, WM_CHAR, code, 0);
            }
            return count > 0;
        }
        default: return 0;
    }
}

// SDL's video drivers that draw into memory, where nobody sees the program.
bool ShowsNothing(const char *driver)
{
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "dummy") == 0;
}

// When SDL's X11 driver cannot connect to the display DISPLAY names, SDL falls back to another
// driver without saying why; asked for X11 by name it keeps X11's own error. An X server that
// is there but busy (a loaded test machine) may also answer a moment later, so it is asked a
// few times before the other drivers are tried.
int InitX11Video()
{
    const char *display = SDL_getenv("DISPLAY");
    const char *chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (display == nullptr || display[0] == 0 || (chosen != nullptr && chosen[0] != 0))
        return 0;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    int ok = 0;
    for (int attempt = 0; attempt < 3 && !ok; attempt++)
    {
        if (attempt > 0)
            SDL_Delay(200);
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return ok;
}

}  // namespace

int OpenDisplay()
{
    // Closing the window must come to the program as a close request only; the quit message
    // follows from the window's destruction, as the shell expects.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!InitX11Video())
    {
        // Keep X11's reason if the other drivers have nothing better to say.
        char x11_error[256];
        SDL_strlcpy(x11_error, SDL_GetError(), sizeof x11_error);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return 0;
        // Without a display SDL quietly draws into memory; a program nobody can see or stop
        // with a key must not start.
        const char *driver = SDL_GetCurrentVideoDriver();
        if (ShowsNothing(driver))
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("SDL chose the %s video driver, which shows nothing%s%s",
                         driver ? driver : "(none)", x11_error[0] ? "; X11: " : "", x11_error);
            return 0;
        }
    }
    SDL_StartTextInput();
    return 1;
}

const char *WindowSystemError()
{
    return SDL_GetError();
}

int RequestPixelFormat(const PixelFormatRequest &request)
{
    int channel_bits = (request.color_bits >= 24 ? 24 : request.color_bits) / 3;
    SDL_GL_ResetAttributes();
    int failed = 0;
    failed |= SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel_bits);
    failed |= SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel_bits);
    failed |= SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel_bits);
    failed |= SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alpha_bits);
    failed |= SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depth_bits);
    failed |= SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.double_buffer);
    failed |=
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    requested_depth_bits = request.depth_bits;
    return failed == 0;
}

WindowHandle CreatePopupWindow(void *, const char *title, int x, int y, int width, int height,
                               WindowProcedure procedure)
{
    WindowEntry *entry = nullptr;
    for (WindowEntry &e : windows)
        if (e.window == 0)
        {
            entry = &e;
            break;
        }
    if (entry == nullptr)
        return 0;
    SDL_Window *sdl_window = SDL_CreateWindow(
        title, x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (sdl_window == nullptr)
        return 0;
    entry->window = SDL_GetWindowID(sdl_window);
    entry->procedure = procedure;
    return entry->window;
}

void ShowAndFocusWindow(WindowHandle window)
{
    SDL_Window *sdl_window = FindSdlWindow(window);
    if (sdl_window == nullptr)
        return;
    SDL_ShowWindow(sdl_window);
    SDL_RaiseWindow(sdl_window);
    SDL_SetWindowInputFocus(sdl_window);
}

void HideMouseCursor()
{
    SDL_ShowCursor(SDL_DISABLE);
}

void DestroyPlatformWindow(WindowHandle window)
{
    SDL_Window *sdl_window = FindSdlWindow(window);
    if (sdl_window == nullptr)
        return;
    SendWindowMessage(window, WM_DESTROY, 0, 0);
    if (WindowEntry *entry = FindWindowEntry(window))
        *entry = {};
    SDL_DestroyWindow(sdl_window);
}

DeviceContext GetWindowDeviceContext(WindowHandle window)
{
    return FindSdlWindow(window) != nullptr ? window : 0;
}

// The device context is the window itself: nothing to give back.
void ReleaseWindowDeviceContext(WindowHandle, DeviceContext) {}

int32_t SetWindowPixelFormat(DeviceContext device_context)
{
    SDL_Window *sdl_window = FindSdlWindow(device_context);
    if (sdl_window == nullptr)
        return 0;
    return static_cast<int32_t>(SDL_GetWindowPixelFormat(sdl_window));
}

GlContext CreateGlContext(DeviceContext device_context)
{
    SDL_Window *sdl_window = FindSdlWindow(device_context);
    if (sdl_window == nullptr)
        return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(sdl_window);
    if (context == nullptr)
        return nullptr;
    // SDL takes the closest framebuffer it finds; one whose swaps show nothing or that
    // lacks the depth the program clears and writes is no match.
    int double_buffer = 0;
    int depth_bits = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &double_buffer);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth_bits);
    if (double_buffer != 1 || depth_bits < requested_depth_bits)
    {
        SDL_GL_MakeCurrent(sdl_window, nullptr);
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return static_cast<GlContext>(context);
}

int MakeGlContextCurrent(DeviceContext device_context, GlContext context)
{
    SDL_Window *sdl_window = FindSdlWindow(device_context);
    if (sdl_window == nullptr && context != nullptr)
        return 0;
    return SDL_GL_MakeCurrent(sdl_window, static_cast<SDL_GLContext>(context)) == 0;
}

void DeleteGlContext(GlContext context)
{
    if (context != nullptr)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void SwapWindowBuffers(DeviceContext device_context)
{
    if (SDL_Window *sdl_window = FindSdlWindow(device_context))
        SDL_GL_SwapWindow(sdl_window);
}

int PeekWindowMessage(WindowMessage *message)
{
    if (TakePostedMessage(message))
        return 1;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (ConvertEvent(event, message))
            return 1;
    return 0;
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    WindowEntry *entry = FindWindowEntry(window);
    if (entry == nullptr || entry->procedure == nullptr)
        return 0;
    return entry->procedure(window, message, wparam, lparam);
}

intptr_t DefaultWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

uint32_t ReadMillisecondClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}
