// The shared GL test context: a window made once per test program through platform/window.
#include "tests/gl_context.h"

#include "platform/process.h"
#include "platform/window.h"

#include <GL/gl.h>

#include <string>

namespace
{

// These handles live at file scope so that later calls reuse the one window and context made by
// the first successful call.
WindowHandle test_window;
DeviceContext test_device_context;
GlContext test_gl_context;

}  // namespace

bool MakeTestGlContextCurrent(const char **why)
{
    const char *reason = nullptr;
    // The text is kept in a static string because the pointer handed back through why must stay
    // valid after the function returns.
    static std::string detail;  // the reason with the window system's own words
    // Creation is attempted only while no GL context exists. Once one exists, each call just makes
    // it current again.
    if (test_gl_context == nullptr)
    {
        if (!OpenDisplay())
        {
            detail = std::string("no X display (run under ./test.sh, or set DISPLAY to a running "
                                 "X server): ") +
                     WindowSystemError();
            reason = detail.c_str();
        }
        else if (!RequestPixelFormat({32, 0, 24, 1}))
            reason = "pixel format request refused";
        else if ((test_window =
                      CreatePopupWindow(ProgramModuleHandle(), "fis-test", 0, 0, TEST_WINDOW_WIDTH,
                                        TEST_WINDOW_HEIGHT, nullptr)) == 0)
            reason = "window creation failed";
        else if ((test_device_context = GetWindowDeviceContext(test_window)) == 0 ||
                 SetWindowPixelFormat(test_device_context) == 0 ||
                 (test_gl_context = CreateGlContext(test_device_context)) == nullptr)
            reason = "no double-buffered GL context with a 24-bit depth buffer";
    }
    // A context is made current only when nothing has failed, so reason holds the first failure.
    if (reason == nullptr && !MakeGlContextCurrent(test_device_context, test_gl_context))
        reason = "the GL context could not be made current";
    if (why != nullptr)
        *why = reason;
    return reason == nullptr;
}

// Restores the state that a test may change, such as the enabled texturing and bound texture that
// registration leaves behind, so that earlier tests cannot affect later ones. The blend function
// ONE, ZERO makes drawn colour replace what is already there.
void ResetTestGlState()
{
    glViewport(0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Pixels ReadBackPixels(int x, int y, int width, int height)
{
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba.resize(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> bottom_up(pixels.rgba.size());
    glFinish();
    // Reads the back buffer, where drawing happens until buffers are swapped.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The y argument counts from the top, while GL counts rows from the bottom. A band of height h
    // starting at y therefore begins at GL row TEST_WINDOW_HEIGHT − y − h.
    glReadPixels(x, TEST_WINDOW_HEIGHT - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                 bottom_up.data());
    size_t row_bytes = static_cast<size_t>(width) * 4;
    // GL returns rows bottom first, so the rows are copied in reverse to give top-down order.
    for (int r = 0; r < height; r++)
        std::copy_n(&bottom_up[(height - 1 - r) * row_bytes], row_bytes,
                    &pixels.rgba[r * row_bytes]);
    return pixels;
}

void GlTest::SetUp()
{
    const char *why = nullptr;
    // A failure stops SetUp before the state reset, and the test body is then skipped.
    if (!MakeTestGlContextCurrent(&why))
        GTEST_FAIL() << why;
    ResetTestGlState();
}
