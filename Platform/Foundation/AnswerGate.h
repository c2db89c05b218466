#pragma once
// A test aid of headless runs (the player's --await-answers): before each frame the run waits
// while an answer it asked for is on its way (a request sent and not answered yet, a connection
// being opened), so the answer lands in the frame after its request however slow the machine
// is, and two runs of one input script see their answers in the same frames. The answers'
// sources (the web transport, the game's connections) install a probe each; their threads wake
// the waiting run as something arrives. Without the aid nothing waits and a wake-up costs one
// atomic read.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

/// Turns the aid on; called once by the player before the application launches.
void EnableAnswerGate();
bool AnswerGateEnabled();

/// What a source's probe tells: `holds`, whether the next frame waits for the source (an answer
/// on its way that has not arrived yet); `since`, when (AnswerGateNow) the oldest answer the
/// source still awaits was asked for, also while something else it received lets a frame go
/// first (kNotAwaiting: it awaits none).
constexpr double kNotAwaiting = std::numeric_limits<double>::infinity();
struct AnswerWait {
  bool holds = false;
  double since = kNotAwaiting;
};
/// A source's probe. Called on the main thread between frames, under the gate's lock (a probe may
/// take its own locks, which the threads that wake the gate never hold while they do).
using AnswerProbe = AnswerWait (*)();
/// Adds a probe once (a probe added again stays one).
void AddAnswerProbe(AnswerProbe probe);

/// Something arrived for a source (any thread): a waiting run looks at its probes again. `text`
/// is what arrived, a message's text (empty for what has none), looked at for the watched texts.
void WakeAnswerGate(std::string_view text = {});

/// A text the run's input awaits: from now on each arrival's text is looked at for it, so an
/// arrival before its await counts too. Nothing without the aid.
void WatchArrival(const std::string& text);

/// The next wait also lasts until something arrives (the next wake): a frame that awaits a push
/// another run's step makes a peer send. With a text, until an arrival containing it has come
/// since the text was watched (at once when one has). Nothing without the aid.
void ExpectArrival(const std::string& text = {});

/// Blocks until no probe waits (nor an expected arrival) (at once without the aid), then begins the next frame: entries
/// that arrive from now on are the next frame's (AnswerGateFrame). An answer still awaited
/// kAnswerGateLimitSeconds after it was asked for turns the aid off for the rest of the run, with
/// one line on the log: the limit counts once from the asking, across the frames that other
/// arrivals let go meanwhile, so an answer that never comes (a peer holding it while it, or
/// another source, sends on) does not hold the frames forever. An expected arrival (the input's
/// await) that holds a wait alone counts from the wait's start, again from each arrival: such a
/// wait waits for another run's progress, which its arrivals are. The limit is the web
/// transport's stall limit, after which a quiet web request ends anyway.
void AwaitAnswers();
constexpr double kAnswerGateLimitSeconds = 60.0;
/// A test aid: the clock (seconds) the wait's limit counts on; null, the steady clock.
void SetAnswerGateClock(double (*seconds)());
/// The seconds of the clock the limit counts on, which a source stamps its asked answers with
/// (kNotAwaiting without the aid: an answer asked for then counts from the wait's start).
double AnswerGateNow();

/// Ends the run's waits for good: the aid turns off, a wait in progress returns within
/// kAnswerGateStopSeconds and later ones at once. Async-signal-safe: the player's termination
/// signal calls it, so a run held for an answer still stops when it is told to.
void StopAwaitingAnswers();
constexpr double kAnswerGateStopSeconds = 0.1;

/// Turns the aid off (a stop undone) and forgets the texts watched and the arrival expected; the
/// probes and the frame count stay. For a process that runs one case after another (a test
/// program run whole), so that a case with the aid leaves none of it to the next; the player
/// never calls it.
void ResetAnswerGate();

/// The number of frames begun by AwaitAnswers. A source stamps what arrives with it and keeps
/// what arrived during the current frame for the next one, so an answer is taken in the frame
/// after the one that sent its request, never in that frame itself.
int64_t AnswerGateFrame();
