// The test helpers. Making a scratch directory and running the program are POSIX here; on
// Windows test_util_windows.cpp does them.
#include "testing/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace keldrix::testing {

#ifndef _WIN32
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keldrix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedChdir::ScopedChdir(const std::string& dir) : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedChdir::~ScopedChdir() { std::filesystem::current_path(old_); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() !=
         std::filesystem::file_type::not_found;
}

void LayOut(const std::string& dir, const Files& files) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) ADD_FAILURE() << "cannot make " << dir << ": " << error.message();
  for (const auto& [name, bytes] : files) {
    if (name.ends_with('/')) {
      std::filesystem::create_directories(dir + "/" + name, error);
      if (error) ADD_FAILURE() << "cannot make " << dir << "/" << name << ": " << error.message();
    } else {
      WriteFileBytes(dir + "/" + name, bytes);
    }
  }
}

std::string SceneFixture(std::string_view name) {
  return ReadFileBytes(std::string(KELDRIX_SOURCE_DIR) + "/tests/fixtures/scene/" +
                       std::string(name));
}

void ExpectSceneFile(const std::string& path, std::string_view name) {
  const std::string expected = SceneFixture(name);
  ASSERT_FALSE(expected.empty()) << name;
  const std::string actual = ReadFileBytes(path);
  if (actual == expected) return;
  const std::size_t at =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin();
  const std::size_t from = at < 40 ? 0 : at - 40;
  ADD_FAILURE() << path << " differs from " << name << " at offset " << at << " (file "
                << actual.size() << " bytes, fixture " << expected.size()
                << " bytes)\n  file:    " << Shown(actual.substr(from, 80))
                << "\n  fixture: " << Shown(expected.substr(from, 80));
}

#ifndef _WIN32
namespace {

// Reads everything from `fd` into `out` until the other end closes.
void Drain(int fd, std::string* out) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out->append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
}

}  // namespace

std::string KeldrixBinary() { return KELDRIX_BINARY; }

RunResult RunCommand(const std::string& dir, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  for (const std::string& e : env) env_strings.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: nothing is painted on the tester's screen
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(arg_pointers[0], arg_pointers.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::thread err_reader(Drain, err_pipe[0], &result.Stderr);
  Drain(out_pipe[0], &result.Stdout);
  err_reader.join();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  return result;
}

RunResult RunKeldrix(const std::string& dir, const std::vector<std::string>& env) {
  return RunCommand(dir, {KeldrixBinary()}, env);
}
#endif  // _WIN32

std::string Report(std::string_view message, std::string_view address) {
  return "\r\n" + std::string(message) + " in line 0 of module KELDRIX  at address " +
         std::string(address) + "\r\n";
}

}  // namespace keldrix::testing
