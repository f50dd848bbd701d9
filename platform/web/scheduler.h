// What the web platform's threads need from the rest of platform/web/: a page has one thread,
// so the player's output thread is a fiber that runs whenever the main thread hands over, once
// a frame, for as many of its sleeps as the time since then holds.
#pragma once

namespace tolv
{

// Runs every started thread until it sleeps or ends, again for each of its sleeps that has
// come due since the last call. On the main fiber only.
void RunWebThreads();

}  // namespace tolv
