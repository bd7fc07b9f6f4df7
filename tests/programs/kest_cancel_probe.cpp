// A command tree with test-only commands, run by the end-to-end tests to
// send Ctrl+C and the shutdown notification to a running command.
//
//   kest_cancel_probe wait              returns 130 once its token is cancelled
//   kest_cancel_probe wait --ignore MS  once its token is cancelled, goes on MS
//                                       milliseconds more, then returns 0
//   kest_cancel_probe sleep N           synchronous: sleeps N seconds, returns 0
//
// Each prints "ready" on standard output once its action runs.

#include <CLI/CLI.hpp>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "cli/command_tree.h"
#include "windows/process_init.h"

namespace {

using Kest::Cli::Command;

void SayReady() { std::cout << "ready" << std::endl; }

int WaitForCancel(std::stop_token token) {
  std::mutex mutex;
  std::condition_variable_any cancelled;
  std::unique_lock lock(mutex);
  cancelled.wait(lock, token, [] { return false; });
  return 130;
}

Command CreateWait() {
  auto app = std::make_shared<CLI::App>("Wait for cancellation", "wait");
  auto ignore_ms = std::make_shared<std::optional<int>>();
  app->add_option("--ignore", *ignore_ms, "Go on this long once cancelled");
  return {app, Kest::Cli::CancellableAction([=](std::stop_token token) {
            SayReady();
            int code = WaitForCancel(token);
            if (!*ignore_ms) return code;
            std::this_thread::sleep_for(std::chrono::milliseconds(**ignore_ms));
            return 0;
          })};
}

Command CreateSleep() {
  auto app = std::make_shared<CLI::App>("Sleep without a token", "sleep");
  auto seconds = std::make_shared<int>(0);
  app->add_option("seconds", *seconds)->required();
  return {app, Kest::Cli::SyncAction([=] {
            SayReady();
            std::this_thread::sleep_for(std::chrono::seconds(*seconds));
            return 0;
          })};
}

int Version(std::ostream& out) {
  out << "probe\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Kest::Windows::InitializeProcess();
  Kest::Cli::CommandTree tree("Cancellation probe", Version);
  tree.Add(CreateWait());
  tree.Add(CreateSleep());
  return tree.Invoke(std::vector<std::string>(argv + 1, argv + argc));
}
