// A stand-in for keldrix in the tests of keldrix-logon, run with -p. What it does comes from
// the environment variable KELDRIX_STAND_IN:
//   order:FILE   appends line 10 of Door.Sys and a newline to FILE, then runs keldrix
//   hold:DIR     makes DIR/started, waits until DIR/go exists, then runs keldrix
//   status:N     exits with status N
//   print:TEXT   writes TEXT on its standard output and exits with status 0
// keldrix is the program named by KELDRIX_STAND_IN_KELDRIX; it gets the stand-in's standard
// streams (and on POSIX its process, through exec).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

int RunKeldrix() {
  const char* keldrix = std::getenv("KELDRIX_STAND_IN_KELDRIX");
  if (keldrix == nullptr) return 99;
#ifdef _WIN32
  std::string command_line = std::string("\"") + keldrix + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(keldrix, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 98;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 97;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
#else
  execl(keldrix, keldrix, static_cast<char*>(nullptr));
  return 98;
#endif
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Line 10 of Door.Sys, its lines ended by CR LF.
std::string CallerName() {
  std::ifstream in("Door.Sys", std::ios::binary);
  std::string line;
  for (int i = 0; i < 10 && std::getline(in, line); ++i) {
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int main() {
  const char* what = std::getenv("KELDRIX_STAND_IN");
  const std::string mode = what == nullptr ? "" : what;
  const std::size_t colon = mode.find(':');
  const std::string verb = mode.substr(0, colon);
  const std::string value = colon == std::string::npos ? "" : mode.substr(colon + 1);
  if (verb == "order") {
    std::ofstream(value, std::ios::binary | std::ios::app) << CallerName() << "\n";
    return RunKeldrix();
  }
  if (verb == "hold") {
    std::ofstream(value + "/started").put('x');
    while (!Exists(value + "/go")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return RunKeldrix();
  }
  if (verb == "status") return std::atoi(value.c_str());
  if (verb == "print") {
    std::fwrite(value.data(), 1, value.size(), stdout);
    return 0;
  }
  return 96;
}
