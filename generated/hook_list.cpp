// generated/hook_list.cpp: the installed-hook flags that every trampoline tests, and the hook layer header.
#include "generated/hook_list.h"

std::atomic<std::uint8_t> qv_hook_active[QV_HOOK_COUNT];
quenlor::RawHookDispatch qv_hook_dispatch;

const quenlor::RawHookLayer& qv_hook_layer() {
  // For now: a stand-in of the generated table, without hook entries; the trampolines do not fire yet.
  static const quenlor::RawHookLayer layer{
      "qv.hook",
      "The hook layer: a mod's code before, after or in place of the game's functions, whoever calls them. The "
      "names are the game code's and follow its renames: nothing here is stable. A handler runs inside whatever the "
      "game is doing, so it may not make a qv.call that changes state. What a handler changes is checked as a "
      "qv.call's arguments are. What a replacement leaves out of step is the mod's to manage.",
      {},
      std::span<std::atomic<std::uint8_t>>(qv_hook_active, 0),
      &qv_hook_dispatch,
      1000};
  return layer;
}
