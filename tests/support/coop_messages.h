// tests/support/coop_messages.h: one valid co-op message of every type, with every field set away
// from its default, for round trips and as seeds of mutated packets.
#pragma once
#include <vector>

#include "port/ext/coop/wire/messages.h"

namespace qvtest {
// In type order: entry i is of type i.
std::vector<qv::ext::CoopMessage> coop_sample_messages();
qv::ext::CoopWelcome coop_sample_welcome();
}  // namespace qvtest
