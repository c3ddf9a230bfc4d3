#pragma once

#include <QString>
#include <string>
#include <vector>

// What the benchmarks share: a step timed as a program of its own, the page cache warmed for it,
// and the medians of the rounds.
namespace bench {

struct Step {
    double seconds = 0;
    double cpuSeconds = 0;  // of all its threads, in user and system time
    long peakKiB = 0;       // what the program printed, when it printed a number
};

// Runs a program to its end with `extraEnv` ("NAME=value") added to this one's environment: its
// time from start to exit, and the number it printed. Throws Failure when it cannot start or
// does not end with 0.
Step timed(const std::vector<std::string>& command, const std::vector<std::string>& extraEnv = {});

// Reads a whole file, so that the step that reads it next finds it in the page cache. (The
// engine lets go of the pages it has written out, so a card just made is not in the cache.)
void warmUp(const QString& path);

double median(std::vector<double> v);

// This process's peak resident memory in KiB since it was started. (The maximum resident set
// size that wait4 reports is no good here: it counts the memory of the process that started
// this one, up to the moment this program was loaded.)
long peakMemoryKiB();

// The machine's load, as /proc/loadavg gives it, to print beside the figures.
QString loadAverage();

}  // namespace bench
