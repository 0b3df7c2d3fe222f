#pragma once

#include <functional>

// What a harness adds to a run of the program: the program itself adds
// nothing. Tests drive a running program with it as a user would.
struct ProgramHooks {
    // The forms exist; the configuration folder is not looked for yet.
    std::function<void()> formsMade;
    // This copy runs for its folder and hears what comes from outside
    // (requests, signals); start-up is about to run.
    std::function<void()> listening;
    // How long a second start waits for a copy that said it is ending to
    // be gone, counted from that answer.
    int endingWaitMilliseconds = 30000;
    // Start-up is over and the message loop is about to run.
    std::function<void()> running;
};

// The program's run, main's whole work: the application is set up, and
// either another copy that runs for the configuration folder is handed the
// start (it shows its window, or opens the log the command line names), or
// this copy starts up, runs its message loop and ends. Returns the exit code.
int RunProgram(int argc, char** argv, const ProgramHooks& hooks = {});
