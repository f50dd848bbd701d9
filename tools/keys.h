// Keys as a terminal sends them: single bytes for the printable keys and control characters,
// escape sequences for the arrows and the keys beside them, and Esc alone, which can be told
// from the start of a sequence only by nothing following it.
#pragma once

#include <cstddef>
#include <vector>

namespace tolv
{

enum KeyCode
{
    KEY_CHARACTER,  // a byte that is no escape sequence, in `character`
    KEY_UP,
    KEY_DOWN,
    KEY_RIGHT,
    KEY_LEFT,
    KEY_HOME,
    KEY_END,
    KEY_PAGE_UP,
    KEY_PAGE_DOWN,
    KEY_ESCAPE,  // Esc on its own
    KEY_OTHER,   // another sequence (function keys, ...), to be ignored
};

struct Key
{
    KeyCode code;
    char character;  // for KEY_CHARACTER
};

// Decodes `count` bytes read from the terminal into `keys` and returns how many it used. A
// sequence cut off at the end, or an Esc last, is left unused while `at_end` is false: its
// rest may still be on the way. With `at_end` true (nothing more came in a moment) an Esc
// alone is KEY_ESCAPE and a cut-off sequence KEY_OTHER.
size_t DecodeKeys(const char *bytes, size_t count, bool at_end, std::vector<Key> &keys);

}  // namespace tolv
