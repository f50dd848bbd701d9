// Rendering without a device: a loaded module rendered into the caller's buffer through the
// same block renderer the player uses, so a file written from it holds exactly the PCM the
// player would play. It uses the player's single instances: the player must be idle.
#pragma once

#include <cstdint>

// Loads a module (flags as for StartModule: SOURCE_MEMORY, SOURCE_FILE, NO_LOOP) and sets the
// initial song state. Nonzero on success; 0 also while the player holds a module.
int OpenRender(const void *source, uint32_t size_or_module, uint32_t flags);
// Writes up to `frames` frames of 16-bit stereo (left, right) into `out`, 44,100 per second.
// Returns the frames written: fewer than asked only once a NO_LOOP song has ended, 0 from
// then on (and without a module).
uint32_t RenderFrames(int16_t *out, uint32_t frames);
// Nonzero once a NO_LOOP song has passed its end.
int RenderEnded();
// Releases the module it loaded; may run more than once.
void CloseRender();
