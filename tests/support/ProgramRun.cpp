// Running a program from the build's bin folder with its output collected.
#include "support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// The process environment as POSIX declares it, copied below to build the child's environment.
extern char** environ;

namespace calyra::test {

std::string BinaryDirectory() {
  // Reads the running executable's path through /proc/self/exe, so this works only on Linux, and
  // returns its folder.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

SpawnedProgram SpawnProgram(const std::string& path, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment,
                            bool separateError) {
  // The child starts from the parent's environment with the extra settings laid over it; the map
  // keeps each name once, and an empty value removes the name instead of setting it empty.
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    // Entries without '=' are dropped.
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  // envp and argv point into envText and argText, which must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<std::string> envText;
  for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  // The program path also serves as argv[0].
  std::vector<std::string> argText = {path};
  argText.insert(argText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argText) argv.push_back(text.data());
  argv.push_back(nullptr);

  SpawnedProgram spawned;
  int outPipe[2];
  int errPipe[2] = {-1, -1};
  // Pipes are close-on-exec, so the child keeps only the copies dup2 puts on stdout and stderr.
  // When the second pipe cannot be made, the first is closed and pid stays 0.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return spawned;
  if (separateError && pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return spawned;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  // Without separateError the child writes standard error wherever the parent's goes.
  if (separateError) posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends at once; while it held them, reads would never reach end of
  // file.
  close(outPipe[1]);
  if (separateError) close(errPipe[1]);
  if (result != 0) {
    close(outPipe[0]);
    if (separateError) close(errPipe[0]);
    return spawned;
  }
  spawned.pid = pid;
  spawned.out = outPipe[0];
  spawned.err = errPipe[0];
  return spawned;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
  ProgramResult result;
  const SpawnedProgram program = SpawnProgram(path, arguments, environment, true);
  // A pid of 0 means the program never started; exitStatus stays -1 and both outputs stay empty.
  if (program.pid == 0) return result;
  pollfd fds[2] = {{program.out, POLLIN, 0}, {program.err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained in the same loop, so a child that fills one pipe is never stuck while
  // the parent waits on the other. A read of 0 or an error retires that pipe by setting its fd to
  // -1, which poll skips.
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // Reaped only after both pipes reach end of file; a child ended by a signal leaves exitStatus at
  // -1.
  waitpid(program.pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  close(program.out);
  close(program.err);
  return result;
}

}  // namespace calyra::test
