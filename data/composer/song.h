// The program's song, composed straight into the module writer's model: instruments with their
// synthesised samples and envelopes, and the patterns and order table of the arrangement.
// compose.cpp only writes the result; song.cpp keeps the arrangement readable as music.
#pragma once

#include "xmwriter/xm_builder.h"

namespace compose
{

// The whole module, ready for XmBuilder::Build.
XmBuilder ComposeSong();

}  // namespace compose
