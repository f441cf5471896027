// port/platform/host/quit_signal.h: SIGTERM and SIGINT. While the game runs, the event pump takes
// them for an orderly quit, and while the program ends with a status it has already given (a fuzz
// run's) they leave it to end so; at any other time (the first start's boxes and dialogs, a box
// after a failure) they end the program at once.
#pragma once

namespace qv {
// Takes the two signals from the system's default and from SDL, before anything can wait on the
// player.
void quit_signals_start();
// On: a signal asks the event pump to quit, and a second one, or one the pump has not taken within
// half a minute, ends the program at once. Off: every signal ends it at once.
void quit_signals_orderly(bool on);
// Whether a signal asked for an orderly quit that has not been carried out.
bool quit_signal_pending();
// From here to its exit the program ends with a status it has already given: a signal leaves it to
// end so, as a pending orderly quit does (with the same half-minute limit), whatever else turns the
// orderly quit off on the way.
void quit_signals_ending();
// At the program's end: the half-minute limit no longer runs.
void quit_signals_exiting();
// Work done first when a signal ends the program at once (async-signal-safe calls only); none by
// default.
void quit_signals_before_abrupt_end(void (*work)());
}  // namespace qv
