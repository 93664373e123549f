#pragma once

class QMainWindow;

namespace Ui {

/// For bench/startup only, and off unless the environment asks (read once, here):
/// - `VELMORA_BENCH_REPORT=1`: once the window has been shown and exposed after the start-up reads,
///   prints `velmora-bench shown <CLOCK_MONOTONIC ns> widgets <n> tabs <n>` on standard error;
/// - `VELMORA_BENCH_TOUR=<seconds>`: then shows each tab in turn, a second each, for that long,
///   prints `velmora-bench tour switches <n> maxrss-kib <n>` and ends the event loop.
/// Call it once the start-up sequence has ended.
void benchProbeWindowStarted(QMainWindow &window);

} // namespace Ui
