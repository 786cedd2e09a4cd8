#include "platform/error_stream.h"

#include <string>

#include "platform/windows/windows_platform.h"

namespace keldrix {

void WriteStandardErrorLine(std::string_view line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text += "\r\n";
  DWORD wrote = 0;
  WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

}  // namespace keldrix
