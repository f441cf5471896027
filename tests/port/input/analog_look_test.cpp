// Tests of the analog sticks as per-update velocities, the mouse look and the enemies' turn speed.
#include "port/platform/input/analog_look.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "src/game/actors/actor_behaviour.h"
#include "tests/support/host_state.h"

namespace {
using qv::AnalogAxis;

// Gives each test a focused host in the gameplay context and simple stick options: dead zones of
// 0.2 and curves of 1.0, which keep the response linear so that expected speeds can be worked out
// by hand.
class AnalogLook : public testing::Test {
 protected:
  void SetUp() override {
    qvtest::reset_host_state();
    // The reset comes before the options are set, as stick() also does, so that the options chosen
    // here are the ones in force.
    qv::analog_reset();
    qv::host.focused = true;
    qv::host.context = qv::InputContext::Gameplay;
    qv::AnalogOptions options;
    options.move_deadzone = 0.2f;
    options.look_deadzone = 0.2f;
    options.look_curve = 1.0f;
    options.move_curve = 1.0f;
    qv::host_set_analog_options(options);
  }
  void TearDown() override {
    // Environment variables outlive a test, so a stick, spin or tilt left set would reach the
    // tests that follow.
    for (const char* name : {"QV_TEST_STICK", "QV_TEST_SPIN", "QV_TEST_TILT"}) unsetenv(name);
    qv::analog_reset();
    qvtest::reset_host_state();
    // The enemy turn values are globals that two tests change, so they are put back by hand.
    qv::enemy_turn_scale = 1.5f;
    qv::enemy_tracks_player = true;
  }
  // Sets the scripted sticks; the carries start again, the options stay.
  static void stick(const char* values) {
    setenv("QV_TEST_STICK", values, 1);
    // This must be a copy taken before the reset. The options are then set again, so a test can
    // change the sticks without losing options it chose earlier.
    const qv::AnalogOptions kept = qv::host_analog_options();
    qv::analog_reset();
    qv::host_set_analog_options(kept);
  }
  // Changes some options and leaves the rest. The parameter is a plain function pointer, so a
  // lambda passed here cannot capture anything.
  static void options(void (*change)(qv::AnalogOptions&)) {
    qv::AnalogOptions o = qv::host_analog_options();
    change(o);
    qv::host_set_analog_options(o);
  }
};

TEST_F(AnalogLook, OptionsAreClampedWhenSet) {
  qv::AnalogOptions o;
  // Each value lies outside its range and is moved to the nearest limit: 9 to 3, -1 to 0, 0.1 to
  // 0.25, 0.5 to 1 and 7 to 3.
  o.turn_sensitivity = 9;
  o.move_deadzone = -1;
  o.look_curve = 0.1f;
  o.acceleration_max = 0.5f;
  o.acceleration_time_s = 7;
  qv::host_set_analog_options(o);
  const qv::AnalogOptions& taken = qv::host_analog_options();
  EXPECT_EQ(taken.turn_sensitivity, 3.0f);
  EXPECT_EQ(taken.move_deadzone, 0.0f);
  EXPECT_EQ(taken.look_curve, 0.25f);
  EXPECT_EQ(taken.acceleration_max, 1.0f);
  EXPECT_EQ(taken.acceleration_time_s, 3.0f);
}

TEST_F(AnalogLook, HalfAStickWalksThreeEighthsWithTheFractionCarried) {
  stick("0,-0.5,0,0");
  // Past the dead zone the stick counts (0.5 - 0.2) / (1 - 0.2) = 0.375, which is 37.5 of 100. The
  // first call gives 37 and carries 0.5, and the second gives 37.5 + 0.5 = 38.
  EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Walk, 0, {100, 25}), 37);
  EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Walk, 0, {100, 25}), 38);
  // A centred axis answers with no value rather than 0, which would be a speed.
  EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Strafe, 0, {100, 25}), std::nullopt);
  options([](qv::AnalogOptions& o) { o.invert_forward = true; });
  EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Walk, 0, {100, 25}), -37);
  // The second field of the overrides blocks actions. With forward inverted, this stick position
  // walks backward, so blocking Backward silences it.
  qv::host_set_action_overrides({0, qv::action_bit(qv::Action::Backward)});
  EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Walk, 0, {100, 25}), std::nullopt);
}

TEST_F(AnalogLook, TurnEasesDirectOrStopsDeadByTheResponse) {
  struct Case {
    bool ease, instant_stop;
    std::optional<std::int32_t> first, second, released;
  };
  const Case cases[] = {
      {true, false, 7, 14, std::nullopt},  // eased: at most 7 a step; on release the game eases
      {false, false, 28, 28, 0},           // direct: at once, and stops at once
      {true, true, 7, 14, 0},              // eased, stopping dead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ease " << c.ease << " instant stop " << c.instant_stop);
    stick("0,0,-1,0");  // the right stick fully left: turn left at full speed
    qv::host.overlay_seen_open = false;
    options([](qv::AnalogOptions& o) { o.look_curve = 1.0f; });
    // The case values cannot be captured by a lambda for options(), so this change is written out
    // with a local copy.
    qv::AnalogOptions o = qv::host_analog_options();
    o.ease = c.ease;
    o.instant_stop = c.instant_stop;
    qv::host_set_analog_options(o);
    // The second argument is the current speed, and {28, 7} holds the full speed and the largest
    // step. Easing from 0 gives 7, and passing that 7 back in gives 14.
    const auto first = qv::host_analog_velocity(AnalogAxis::Turn, 0, {28, 7});
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Turn, first.value_or(0), {28, 7}), c.second);
    qv::host.overlay_seen_open = true;  // the sticks read 0 while the overlay is open
    EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Turn, 14, {28, 7}), c.released);
    // Once the speed is already 0 there is nothing left to stop, so every case answers with no
    // value.
    EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Turn, 0, {28, 7}), std::nullopt);
  }
}

TEST_F(AnalogLook, AccelerationSpeedsTheTurnWhileTheStickIsHeldOut) {
  stick("0,0,-1,0");
  options([](qv::AnalogOptions& o) {
    o.ease = false;
    o.look_acceleration = true;
    o.acceleration_max = 2.0f;
    o.acceleration_time_s = 1.0f;
  });
  std::int32_t turn = 0;
  // Each result is fed back as the current speed. By the fifteenth update the turn has grown from
  // 28 to about 28 * 2 = 56; the tolerance of 1 allows for the carried fraction.
  for (int i = 0; i < 15; ++i) turn = *qv::host_analog_velocity(AnalogAxis::Turn, turn, {28, 7});
  EXPECT_NEAR(turn, 56, 1);
  EXPECT_EQ(qv::host_analog_velocity(AnalogAxis::Pitch, 0, {10, 3}), std::nullopt);
}

TEST_F(AnalogLook, MouseLookTurnsAFullCircleFor3000UnitsAndCarriesFractions) {
  qv::host.input.motion[0] = 3000;
  qv::host.input.motion[1] = -30;
  const qv::LookSteps full = qv::host_take_look();
  // 3000 units make 4096 steps, and motion to the right gives negative yaw. For pitch, -30 * 4096
  // / 3000 = -40.96, cut to -40.
  EXPECT_EQ(full.yaw, -4096);
  EXPECT_EQ(full.pitch, -40);
  EXPECT_EQ(qv::host.input.motion[0], 0.0);
  qv::host.input.motion[0] = 1;
  EXPECT_EQ(qv::host_take_look().yaw, -1);
  // One unit is 1.3653 steps: 1 is given out and 0.3653 is kept. The carry has the sign of the
  // motion, not of the yaw.
  EXPECT_NEAR(qv::host.look_carry[0], 0.3653, 1e-4);
  qv::host.input.motion[0] = 1;
  qv::host_set_action_overrides({0, qv::action_bit(qv::Action::TurnRight)});
  EXPECT_EQ(qv::host_take_look().yaw, 0);  // a right turn is dropped, carry and all
  EXPECT_EQ(qv::host.look_carry[0], 0.0);
}

TEST_F(AnalogLook, SpinAndTiltSwitchesAddToEveryLook) {
  setenv("QV_TEST_SPIN", "750", 1);
  setenv("QV_TEST_TILT", "-75", 1);
  qv::analog_reset();
  // 750 units are 1024 steps, and -75 are -102.4. The pitch carry is -0.4 after the first look and
  // -0.8 after the second, so both give -102. A third look would give -103.
  for (int i = 0; i < 2; ++i) {
    const qv::LookSteps look = qv::host_take_look();
    EXPECT_EQ(look.yaw, -1024);
    EXPECT_EQ(look.pitch, -102);
  }
}

TEST_F(AnalogLook, AutomaticEnemyTurnFollowsTheFastestInputOfTheUpdate) {
  qv::host_set_enemy_turn({true, 1.5f, 2.0f});
  testing::internal::CaptureStdout();
  qv::host_turned_with(qv::TurnInput::Stick);
  // The pointer is reported between two slower inputs, so the result shows that the fastest input
  // counts and not the first or the last.
  qv::host_turned_with(qv::TurnInput::Pointer);
  qv::host_turned_with(qv::TurnInput::Buttons);
  qv::host_enemy_turn_between_updates();
  EXPECT_EQ(qv::enemy_turn_scale, 3.0f);
  EXPECT_TRUE(qv::enemy_tracks_player);
  // Only buttons are reported in this update, so the pointer of the update before must have been
  // forgotten for the scale to drop to 1.
  qv::host_turned_with(qv::TurnInput::Buttons);
  qv::host_enemy_turn_between_updates();
  EXPECT_EQ(qv::enemy_turn_scale, 1.0f);
  EXPECT_FALSE(qv::enemy_tracks_player);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[enemy turn] x3.00, tracking (pointer)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[enemy turn] x1.00 (buttons)\n"), std::string::npos) << out;
}

TEST_F(AnalogLook, FixedEnemyTurnKeepsItsFactorSilently) {
  testing::internal::CaptureStdout();
  // With automatic mode off, the factor 9 is limited to 4, and the pointer turn reported next
  // neither changes it nor prints a line.
  qv::host_set_enemy_turn({false, 9.0f, 1.0f});
  qv::host_turned_with(qv::TurnInput::Pointer);
  qv::host_enemy_turn_between_updates();
  EXPECT_EQ(qv::enemy_turn_scale, 4.0f);
  EXPECT_TRUE(qv::enemy_tracks_player);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(qv::enemy_turn_for({true, 1.5f, 0.5f}, qv::TurnInput::Stick).factor, 1.0f);
  qv::AnalogOptions o;
  o.turn_sensitivity = 1.5f;
  o.look_acceleration = true;
  o.acceleration_max = 2.0f;
  // The reach is the sensitivity times the largest acceleration: 1.5 * 2 = 3.
  EXPECT_EQ(qv::stick_turn_reach(o), 3.0f);
}
}  // namespace
