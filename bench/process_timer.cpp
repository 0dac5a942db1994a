/*
 * Runs a command as its own process under the caller's environment with LC_ALL forced to C, sends
 * its standard output to a file, waits for it to exit and returns the elapsed wall-clock
 * milliseconds, or -1 when it could not start or failed.
 */
#include "bench/process_timer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace qb::bench {

double TimeProcess(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The caller's environment with the C locale in force.
  std::vector<char*> env;
  // Static storage, because envp wants non-const char pointers and this entry must outlive the
  // spawn call.
  static char kLocale[] = "LC_ALL=C";
  for (char** e = environ; *e != nullptr; ++e) {
    // Any LC_ALL the caller had is dropped so that the single LC_ALL=C added below decides the
    // locale.
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
  }
  env.push_back(kLocale);
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptor 1 is opened on output, created or truncated, before the program runs.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The clock starts before the spawn, so process start-up is part of the measured time.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  // Waiting for this one pid reaps the child; any other return counts as a failure.
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // grep -c exits 1 when it counts nothing; that is an answer too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return ms;
}

}  // namespace qb::bench
