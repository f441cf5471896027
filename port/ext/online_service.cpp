// port/ext/online_service.cpp: the address of the online service.
#include <cstdlib>

#include "port/ext/online.h"

namespace qv::ext {
namespace {
// No real service is named: a build that sets none reaches nothing unless QV_ONLINE_SERVICE does.
constexpr const char* BUILT_IN_SERVICE = "https://quenlor.invalid";
}  // namespace

std::string online_service_url() {
  const char* chosen = std::getenv("QV_ONLINE_SERVICE");
  return chosen && *chosen ? chosen : BUILT_IN_SERVICE;
}
}  // namespace qv::ext
