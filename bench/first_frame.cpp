// Process start to first frame, seen from outside: starts a command (the program, or Wine with
// the Windows program) and watches the screen's top-left corner, where the frame loop's first
// frame lights the overlay's "t", until a pixel there is lit. The same measure for both builds,
// Wine's own start-up included. Prints milliseconds; asserts nothing.
// Usage: first_frame COMMAND [ARGUMENTS...]   (DISPLAY names the screen to watch)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr int WATCH_WIDTH = 20;  // the first five cells of the overlay row
constexpr int WATCH_HEIGHT = 6;
constexpr double GIVE_UP_MS = 30000;

double NowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

bool CornerIsLit(Display *display, Window root)
{
    XImage *image = XGetImage(display, root, 0, 0, WATCH_WIDTH, WATCH_HEIGHT, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    bool lit = false;
    for (int y = 0; y < WATCH_HEIGHT && !lit; y++)
        for (int x = 0; x < WATCH_WIDTH && !lit; x++)
            lit = XGetPixel(image, x, y) != 0;
    XDestroyImage(image);
    return lit;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s COMMAND [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "no X display: set DISPLAY\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    if (CornerIsLit(display, root))
    {
        std::fprintf(stderr, "the corner is lit before the start: another window is there\n");
        return 2;
    }
    const double start = NowMilliseconds();
    const pid_t child = fork();
    if (child == 0)
    {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double elapsed = -1;
    while (NowMilliseconds() - start < GIVE_UP_MS)
    {
        if (CornerIsLit(display, root))
        {
            elapsed = NowMilliseconds() - start;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        usleep(500);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (elapsed < 0)
    {
        std::fprintf(stderr, "no first frame within %.0f s\n", GIVE_UP_MS / 1000);
        return 1;
    }
    std::printf("%.0f\n", elapsed);
    return 0;
}
