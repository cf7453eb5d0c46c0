#include "cli/StopSignal.h"

#include <csignal>

namespace pingtide::cli {
namespace {

// Written by the handler; only lock-free atomics and sig_atomic_t are safe there.
std::atomic<bool> g_bStopAsked{false};
volatile std::sig_atomic_t g_nStopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    g_nStopSignal = signal;
    g_bStopAsked = true;
    // The next one ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace

StopOnSignal::StopOnSignal() {
    g_bStopAsked = false;
    g_nStopSignal = 0;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

StopOnSignal::~StopOnSignal() { Release(); }

void StopOnSignal::Release() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

const std::atomic<bool>* StopOnSignal::Token() const { return &g_bStopAsked; }

int StopOnSignal::Signal() const { return g_nStopSignal; }

int StopOnSignal::ExitCode() const { return 128 + g_nStopSignal; }

}  // namespace pingtide::cli
