#pragma once

// Times of a benchmark's case gathered by hand, as a spread (min, median,
// max) rather than one figure: a single run says little on a shared or
// throttled machine. Two kinds of run are kept apart:
//  - the first run of a new process (firstRunsInNewProcesses, the program
//    started again for each): what a user meets when the program opens one
//    file; it includes the one-time costs (the heap taken from the system
//    page by page, statics made on first use, cold caches). A forked child
//    would add the copying of the parent's pages it writes to;
//  - the later runs of one process (laterRuns), after one warm-up run.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace ovrant::bench {

struct Spread {
    int runs = 0;
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    spread.runs = int(n);
    spread.min = values.front();
    spread.max = values.back();
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return spread;
}

// Milliseconds one call of `run` takes.
inline double timedMs(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The first runs of new processes: their times, and the page faults each
// took (mostly heap pages the system hands out on first touch).
struct FirstRuns {
    std::vector<double> times;
    std::vector<double> pageFaults;
};

// `count` times: this program is started anew with `argument` as its only
// argument, and is to time its first call of the case and print the
// milliseconds and page faults on standard output (answerFirstRun). None when
// a process cannot be started or gives no time.
inline std::optional<FirstRuns> firstRunsInNewProcesses(int count, const char* argument)
{
    FirstRuns runs;
    std::fflush(nullptr);
    for (int i = 0; i < count; ++i) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        char program[] = "/proc/self/exe";
        std::string argumentText = argument;
        char* arguments[] = {program, argumentText.data(), nullptr};
        pid_t child = -1;
        const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string answer;
        if (spawned == 0) {
            char buffer[64];
            ssize_t got = 0;
            while ((got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    break;
                answer.append(buffer, std::size_t(got));
            }
        }
        close(pipeEnds[0]);
        if (spawned != 0)
            return std::nullopt;
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        char* timeEnd = nullptr;
        const double ms = std::strtod(answer.c_str(), &timeEnd);
        char* faultsEnd = nullptr;
        const double faults = std::strtod(timeEnd, &faultsEnd);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || timeEnd == answer.c_str() ||
            faultsEnd == timeEnd)
            return std::nullopt;
        runs.times.push_back(ms);
        runs.pageFaults.push_back(faults);
    }
    return runs;
}

// The child's side of firstRunsInNewProcesses: whether the program was
// started with `argument`; it then calls answerFirstRun and ends.
inline bool startedForFirstRun(int argc, char** argv, const char* argument)
{
    return argc == 2 && std::strcmp(argv[1], argument) == 0;
}

inline long pageFaultsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Times `run` once and prints the milliseconds and page faults for the
// parent to read.
inline void answerFirstRun(const std::function<void()>& run)
{
    const long faultsBefore = pageFaultsSoFar();
    const double ms = timedMs(run);
    std::printf("%.6f %ld\n", ms, pageFaultsSoFar() - faultsBefore);
}

// One warm-up call of `run`, then `count` timed calls; `tidy` follows each
// call untimed (it frees what the call made, for instance).
inline std::vector<double> laterRuns(int count, const std::function<void()>& run,
                                     const std::function<void()>& tidy)
{
    run();
    tidy();
    std::vector<double> times;
    times.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        times.push_back(timedMs(run));
        tidy();
    }
    return times;
}

} // namespace ovrant::bench
