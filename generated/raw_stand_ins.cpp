// generated/raw_stand_ins.cpp: the stand-in descriptions of records without field rows yet.
#include "generated/raw_stand_ins.h"

#define QV_RAW_STAND_IN(S)                                                                \
  const quenlor::RawType& quenlor::RawTypeOf<S>::type() {                                 \
    static const quenlor::RawType description = quenlor::raw_detail::struct_type(#S, {}); \
    return description;                                                                   \
  }
QV_RAW_STAND_IN(QvMapSavedFloor)
