// generated/raw_enums.cpp: the raw descriptions of the game's enumerations, expanded from their rows.
#include "generated/raw_enums.h"

#define QV_RAW_ENUM_BEGIN(E, kind, Storage) QV_RAW_DEFINE_ENUM_BEGIN(E, kind, Storage)
#define QV_RAW_ENUMERATOR(name) QV_RAW_DEFINE_ENUMERATOR(name)
#define QV_RAW_ENUM_END(E) QV_RAW_DEFINE_ENUM_END(E)
#include "generated/raw_enums.def"
