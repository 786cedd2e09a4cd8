/*
 * Runs a program through fork and execve with its output on two pipes, then collects what it wrote
 * and how it ended. StartChild gives each pipe a reader thread that appends to a string inside the
 * RunningChild, so that object must stay where it is until FinishChild has joined both. Waiting,
 * killing and signalling go by the stored process id, and so belong between those two calls.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace keldrix::testing {
namespace {

// Reads everything from `fd` into `out` until the other end closes.
void Drain(int fd, std::string* out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out->append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with `changes` made.
std::vector<std::string> Environment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::string name = NameOf(change);
    // Entries of the same name go first, so "A=2" replaces an inherited "A=1" and a bare "A" just
    // removes it.
    std::erase_if(env, [&](const std::string& e) { return NameOf(e) == name; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

}  // namespace

void StartChild(RunningChild* child, const std::string& program,
                const std::vector<std::string>& arguments, const std::string& cwd,
                const EnvChanges& env) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps these descriptors out of other programs started meanwhile, whose copy of a
  // write end would keep Drain waiting. The copies dup2 makes on 1 and 2 lack the flag and survive
  // execve.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> env_strings = Environment(env);
  std::vector<char*> envp;
  // The pointers lead into env_strings, which must not change before execve.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // A failed chdir ends as status 125, a failed execve as 124. _exit skips the exit handlers and
    // stream buffers copied from the tests.
    if (chdir(cwd.c_str()) != 0) _exit(125);
    execve(argv[0], argv.data(), envp.data());
    _exit(124);
  }
  // Until the parent gives up its own write ends, the readers can't reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  child->Process = pid;
  child->OutReader = std::thread(Drain, out_pipe[0], &child->Stdout);
  child->ErrReader = std::thread(Drain, err_pipe[0], &child->Stderr);
}

RunResult FinishChild(RunningChild* child) {
  RunResult result;
  if (child->Process < 0) return result;
  int status = 0;
  while (waitpid(static_cast<pid_t>(child->Process), &status, 0) < 0 && errno == EINTR) {
  }
  // Joining waits for the last holder of each pipe, even a program the child left running; only
  // then are the strings complete.
  child->OutReader.join();
  child->ErrReader.join();
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  result.Stdout = child->Stdout;
  result.Stderr = child->Stderr;
  child->Process = -1;
  return result;
}

void WaitUntilEnded(RunningChild& child) {
  siginfo_t info = {};
  // WNOWAIT leaves the ended process unreaped, so FinishChild can still fetch its status.
  while (waitid(P_PID, static_cast<id_t>(child.Process), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
}

void KillChild(RunningChild& child) { kill(static_cast<pid_t>(child.Process), SIGKILL); }

void SignalChild(RunningChild& child, int signal_number) {
  kill(static_cast<pid_t>(child.Process), signal_number);
}

}  // namespace keldrix::testing
