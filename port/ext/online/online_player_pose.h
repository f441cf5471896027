// port/ext/online/online_player_pose.h: how a remote knight stands, breathes and walks: the joint
// rotations, their chain, the feet on the ground and each part's place in the world.
#pragma once
#include <cstdint>

#include "port/ext/online/online_player_model.h"
#include "src/lib/console_types.h"

namespace qv {
// What the posing reads of one remote player.
struct OnlineKnightLook {
  std::int32_t peer;
  float angle;         // facing, radians
  std::int16_t pitch;  // 12-bit angle units
  float gait;          // walk cycle phase, a fraction of one cycle
  float stride;        // 0 standing to 1 full stride
  std::uint64_t now_ms;  // the host clock
};

struct OnlineKnightPose {
  SVECTOR local[ONLINE_KNIGHT_JOINTS];  // each joint's own rotation
  MATRIX chain[ONLINE_KNIGHT_JOINTS];   // parent's chain times own rotation
  MATRIX body;                          // the yaw of the whole knight
  std::int32_t height;                  // from the hips' pivot height to the lower foot, model units
};

struct OnlinePlayerPlacement {
  MATRIX rotation;
  VECTOR translation;  // world units
};

OnlineKnightPose online_knight_pose(const OnlineKnightLook& look);
// Each joint's placement in the world; x and z in cells, ground the world height below the player.
void online_knight_place(const OnlineKnightPose& pose, float x, float z, std::int32_t ground,
                         OnlinePlayerPlacement (&out)[ONLINE_KNIGHT_JOINTS]);
}  // namespace qv
