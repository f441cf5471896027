// generated/raw_layer.h: the game's globals and their struct fields as the raw layer describes them.
#pragma once
#include "libquenlor/src/raw/raw.h"

// The constant header of qv.raw, built on the first call.
const quenlor::RawLayer& qv_raw_layer();
