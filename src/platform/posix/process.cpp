// Running a program on POSIX: posix_spawn with the standard output on a pipe. The breaks are
// caught by the program's break handler, which also sends the same signal on to the running
// child.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/break_signals.h"
#include "platform/signals.h"

extern char** environ;

namespace keldrix {
namespace {

std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string ThisProgramPath() {
  std::string path(4096, '\0');
  const ssize_t size = readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and cuts a long target short without an error, so a result that
  // fills all 4096 bytes counts as a failure, not as a path.
  if (size <= 0 || static_cast<std::size_t>(size) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(size));
  return path;
}

std::string ProgramBesideThisOne(std::string_view name) {
  const std::string own = ThisProgramPath();
  if (own.empty()) return {};
  const std::string candidate = DirectoryPart(own) + std::string(name);
  return CheckProgram(candidate) == ProgramResult::kOk ? candidate : std::string();
}

// Tries the entries from left to right and returns the first runnable file; one that is present
// but not runnable does not stop the search. With PATH "/a::/b" and the name "x" it tries "/a/x",
// "./x" and "/b/x".
std::string ProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return {};
  std::string_view left = path;
  for (;;) {
    const std::size_t colon = left.find(':');
    const std::string_view entry = left.substr(0, colon);
    // An empty entry is the current directory.
    std::string candidate(entry.empty() ? std::string_view(".") : entry);
    candidate += '/';
    candidate += name;
    if (CheckProgram(candidate) == ProgramResult::kOk) return candidate;
    if (colon == std::string_view::npos) return {};
    left.remove_prefix(colon + 1);
  }
}

ProgramResult CheckProgram(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ProgramResult::kNotFound
                                               : ProgramResult::kNotRunnable;
  }
  // Directories can pass X_OK too, where it means search, hence the test for a regular file.
  return S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0 ? ProgramResult::kOk
                                                                    : ProgramResult::kNotRunnable;
}

bool NamesAPath(std::string_view name) { return name.find('/') != std::string_view::npos; }

void CatchBreaks() {
  posix::CatchBreakSignal(SIGINT);
  posix::CatchBreakSignal(SIGTERM);
  posix::CatchBreakSignal(SIGHUP);
  // A log that has gone away must not end the companion before keldrix has ended.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Both fields start at -1 and change only on success, so after a failed start ReadProgramOutput
// returns nothing and WaitForProgram a default end. After a success the caller reads first and
// waits second: a child that fills an unread pipe blocks and never ends.
ProgramResult StartProgram(const std::string& program, ChildProcess* child) {
  child->Native = -1;
  child->Output = -1;
  int output[2];
  // Neither end of the pipe survives the exec in the child, but the copy made on descriptor 1
  // does, since dup2 does not carry O_CLOEXEC over.
  if (pipe2(output, O_CLOEXEC) != 0) return ProgramResult::kNotRunnable;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, unlike a caught one, so SIGPIPE, which
  // CatchBreaks ignores, has to be put back by name.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string argument0 = program;
  char* argv[] = {argument0.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent's write end must go, or the read loop would never see the end of the output.
  close(output[1]);
  if (error != 0) {
    close(output[0]);
    return error == ENOENT || error == ENOTDIR ? ProgramResult::kNotFound
                                               : ProgramResult::kNotRunnable;
  }
  child->Native = pid;
  child->Output = output[0];
  // Named to the handler before the check below: a break between the two steps is then sent on by
  // the handler, where the reverse order could lose it.
  posix::PassBreaksTo(pid);
  // A break that came while the child was being made is passed on now.
  switch (PendingBreak()) {
    case BreakKind::kNone:
      break;
    case BreakKind::kInterrupt:
      kill(pid, SIGINT);
      break;
    // PendingBreak does not tell SIGHUP from SIGTERM, so a hang-up that came before the child was
    // known reaches it as SIGTERM.
    case BreakKind::kTerminate:
      kill(pid, SIGTERM);
      break;
  }
  return ProgramResult::kOk;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // argc can be 0, with no program name to skip; the range is then empty instead of running
  // backwards.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string ReadProgramOutput(ChildProcess* child) {
  std::string output;
  if (child->Output < 0) return output;
  const int fd = static_cast<int>(child->Output);
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // The break handlers are set without SA_RESTART, so a break can interrupt this read; going on
    // keeps whatever the child still writes before it ends.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  child->Output = -1;
  return output;
}

ProgramEnd WaitForProgram(ChildProcess* child) {
  ProgramEnd end;
  if (child->Native < 0) return end;
  const pid_t pid = static_cast<pid_t>(child->Native);
  // Waited for without reaping first, so that a break passed on meanwhile can only reach this
  // child, never a process that gets its id afterwards.
  siginfo_t info = {};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  // Must come before waitpid, which frees the id for reuse.
  posix::PassBreaksTo(0);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  child->Native = -1;
  if (WIFEXITED(status)) {
    end.Exited = true;
    end.Status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.Signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace keldrix
