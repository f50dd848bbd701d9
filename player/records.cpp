// The module's shared read-only records: what a channel plays where the module has nothing.
#include "player/records.h"

namespace tolv
{

// The mixer may read one value past a sample's loop end for interpolation; the silent sample
// has no values of its own, so it points at zeros.
const int16_t silent_data[4] = {};
const Sample silent_sample = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, silent_data, {}};
const Instrument no_instrument = {};
const Cell empty_cell = {};

}  // namespace tolv
