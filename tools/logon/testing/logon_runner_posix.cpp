#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/logon_runner.h"

extern char** environ;

namespace keldrix::logon::testing {
namespace {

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

std::vector<std::string> Environment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  EnvChanges all = {"KELDRIX_PROGRAM"};
  all.insert(all.end(), changes.begin(), changes.end());
  for (const std::string& change : all) {
    const std::string name = NameOf(change);
    std::erase_if(env, [&](const std::string& e) { return NameOf(e) == name; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

}  // namespace

bool OnWindows() { return false; }
std::string LogonBinary() { return KELDRIX_LOGON_BINARY; }
std::string KeldrixProgram() { return KELDRIX_BINARY; }
std::string StandInBinary() { return KELDRIX_STAND_IN_BINARY; }
char PathListSeparator() { return ':'; }

void StartProgramRun(RunningLogon* run, const std::string& program,
                     const std::vector<std::string>& arguments, const std::string& cwd,
                     const EnvChanges& env) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> env_strings = Environment(env);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: keldrix paints nothing on the tester's screen
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(125);
    execve(argv[0], argv.data(), envp.data());
    _exit(124);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  run->Process = pid;
  run->OutReader = std::thread(Drain, out_pipe[0], &run->Stdout);
  run->ErrReader = std::thread(Drain, err_pipe[0], &run->Stderr);
}

void StartLogon(RunningLogon* run, const std::vector<std::string>& arguments,
                const std::string& cwd, const EnvChanges& env) {
  StartProgramRun(run, LogonBinary(), arguments, cwd, env);
}

LogonRun FinishRun(RunningLogon* run) {
  LogonRun result;
  if (run->Process < 0) return result;
  int status = 0;
  while (waitpid(static_cast<pid_t>(run->Process), &status, 0) < 0 && errno == EINTR) {
  }
  run->OutReader.join();
  run->ErrReader.join();
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  result.Stdout = run->Stdout;
  result.Stderr = run->Stderr;
  run->Process = -1;
  return result;
}

void WaitUntilEnded(RunningLogon& run) {
  siginfo_t info = {};
  while (waitid(P_PID, static_cast<id_t>(run.Process), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
}

void KillRun(RunningLogon& run) { kill(static_cast<pid_t>(run.Process), SIGKILL); }

void SignalRun(RunningLogon& run, int signal_number) {
  kill(static_cast<pid_t>(run.Process), signal_number);
}

LogonRun RunLogon(const std::vector<std::string>& arguments, const std::string& cwd,
                  const EnvChanges& env) {
  RunningLogon run;
  StartLogon(&run, arguments, cwd, env);
  return FinishRun(&run);
}

}  // namespace keldrix::logon::testing
