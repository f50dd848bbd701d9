// A fixed ring of posted messages, first in first out; a full ring refuses a post. The
// translation of key presses into characters is only needed for the control keys: these
// window systems deliver printable characters as WM_CHAR already.
#include "platform/queue/posted_messages.h"

namespace
{

constexpr int POSTED_QUEUE_SIZE = 64;

// posted_head == posted_tail when empty.
WindowMessage posted_queue[POSTED_QUEUE_SIZE];
int posted_head;
int posted_tail;

}  // namespace

int TakePostedMessage(WindowMessage *message)
{
    if (posted_head == posted_tail)
        return 0;
    *message = posted_queue[posted_head];
    posted_head = (posted_head + 1) % POSTED_QUEUE_SIZE;
    return 1;
}

void TranslateWindowMessage(const WindowMessage &message)
{
    if (message.message != WM_KEYDOWN)
        return;
    switch (message.wparam)
    {
        case 8:
        case 9:
        case 13:
        case 27: PostWindowMessage(message.window, WM_CHAR, message.wparam, 0); break;
        default: break;
    }
}

intptr_t DispatchWindowMessage(const WindowMessage &message)
{
    return SendWindowMessage(message.window, message.message, message.wparam, message.lparam);
}

int PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    int next = (posted_tail + 1) % POSTED_QUEUE_SIZE;
    if (next == posted_head)
        return 0;
    posted_queue[posted_tail] = {window, message, wparam, lparam};
    posted_tail = next;
    return 1;
}

void PostQuitWindowMessage(int exit_code)
{
    PostWindowMessage(0, WM_QUIT, static_cast<uintptr_t>(exit_code), 0);
}
