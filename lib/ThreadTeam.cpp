// Load of the machine as seen by the solver's team sizing, from the Linux
// process file system: the system-wide count of runnable tasks
// (procs_running in /proc/stat) and the state of this process's own
// threads (/proc/self/task/*/stat).
#include "ThreadTeam.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace quorvex {

namespace {

// State letter of one task's stat file ("pid (name) S ..."), or 0.
char task_state(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    char buf[512];
    const size_t len = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[len] = '\0';
    // the name may hold spaces and parentheses: the state follows the last ')'
    const char* close = std::strrchr(buf, ')');
    if (!close || close[1] != ' ') return 0;
    return close[2];
}

}  // namespace

int own_running_threads() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    int running = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (task_state(std::string("/proc/self/task/") + entry->d_name + "/stat") == 'R')
            ++running;
    }
    closedir(dir);
    return running;
}

int other_running_tasks() {
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return -1;
    char line[256];
    int total = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "procs_running %d", &total) == 1) break;
        // skip the rest of a line longer than the buffer
        while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, f)) {
        }
    }
    std::fclose(f);
    if (total < 0) return -1;
    const int own = own_running_threads();
    if (own < 0) return -1;
    return std::max(0, total - own);
}

int team_for_load(int threads, int procs) {
    if (threads <= 1) return 1;
    const int others = other_running_tasks();
    if (others < 0) return threads;
    return std::max(1, std::min(threads, procs - others));
}

}  // namespace quorvex
