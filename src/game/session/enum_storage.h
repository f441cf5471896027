// src/game/session/enum_storage.h: an enumeration kept in a narrower integer than its own, as packed records store it.
#pragma once

template <typename E, typename Storage>
struct QvEnumStorage {
  Storage value;
  QvEnumStorage() = default;
  constexpr QvEnumStorage(E e) : value(static_cast<Storage>(e)) {}
  constexpr operator E() const { return static_cast<E>(value); }
};
