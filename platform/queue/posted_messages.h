// The queue of posted messages for the window systems that keep none the program can post to
// (SDL, a page): the messages the program posts itself (a translated Esc, the quit message)
// wait here and are read before the system's own events. It implements PostWindowMessage,
// PostQuitWindowMessage, TranslateWindowMessage and DispatchWindowMessage of window.h.
#pragma once

#include "platform/window.h"

// Takes the oldest posted message into `message`: zero when none is waiting.
int TakePostedMessage(WindowMessage *message);
