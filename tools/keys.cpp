// Escape sequences of the keys xmplay reads: CSI (ESC [) or SS3 (ESC O), parameters, and a
// final byte from 0x40 to 0x7E; the arrows end in A to D, Home and End in H and F (or 1~ and
// 4~), Page Up and Down in 5~ and 6~.
#include "tools/keys.h"

namespace tolv
{

namespace
{

constexpr char ESC = '\033';

// The key of a complete sequence whose parameters are `parameter` (0 for none) and whose final
// byte is `final`.
KeyCode SequenceKey(int parameter, char final)
{
    switch (final)
    {
        case 'A': return KEY_UP;
        case 'B': return KEY_DOWN;
        case 'C': return KEY_RIGHT;
        case 'D': return KEY_LEFT;
        case 'H': return KEY_HOME;
        case 'F': return KEY_END;
        case '~':
            switch (parameter)
            {
                case 1:
                case 7: return KEY_HOME;
                case 4:
                case 8: return KEY_END;
                case 5: return KEY_PAGE_UP;
                case 6: return KEY_PAGE_DOWN;
                default: return KEY_OTHER;
            }
        default: return KEY_OTHER;
    }
}

}  // namespace

size_t DecodeKeys(const char *bytes, size_t count, bool at_end, std::vector<Key> &keys)
{
    size_t i = 0;
    while (i < count)
    {
        if (bytes[i] != ESC)
        {
            keys.push_back({KEY_CHARACTER, bytes[i]});
            i++;
            continue;
        }
        if (i + 1 == count)
        {
            if (!at_end)
                return i;
            keys.push_back({KEY_ESCAPE, 0});
            return count;
        }
        if (bytes[i + 1] != '[' && bytes[i + 1] != 'O')
        {
            // Esc, then another key typed quickly (or Alt and a key): Esc counts on its own.
            keys.push_back({KEY_ESCAPE, 0});
            i++;
            continue;
        }
        size_t end = i + 2;
        int parameter = 0;
        bool first_parameter = true;  // only the first names the key; those after ';' modify it
        while (end < count && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
        {
            if (bytes[end] == ';')
                first_parameter = false;
            else if (bytes[end] >= '0' && bytes[end] <= '9' && first_parameter && parameter < 100)
                parameter = parameter * 10 + (bytes[end] - '0');
            end++;
        }
        if (end == count)
        {
            if (!at_end)
                return i;
            keys.push_back({KEY_OTHER, 0});
            return count;
        }
        keys.push_back({SequenceKey(parameter, bytes[end]), 0});
        i = end + 1;
    }
    return count;
}

}  // namespace tolv
