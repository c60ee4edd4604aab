// Runs a Windows program with the Qt variables its test sets. Wine takes no
// QT_ variable from Linux into a Windows program, so the test command names
// each as WINE_QT_...; this sets them as QT_... and runs the rest of its
// command line, with the same standard handles, returning its exit code.
//
//   qt_env.exe PROGRAM [ARG...]

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kPrefix[] = L"WINE_";

// The command line after this program's own name, as Windows gave it.
std::wstring RestOfCommandLine() {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main() {
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return 125;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring text = entry;
    const std::size_t prefix = std::wcslen(kPrefix);
    if (text.compare(0, prefix + 3, std::wstring(kPrefix) + L"QT_") != 0) continue;
    const std::size_t equals = text.find(L'=');
    if (equals == std::wstring::npos) continue;
    SetEnvironmentVariableW(text.substr(prefix, equals - prefix).c_str(),
                            text.substr(equals + 1).c_str());
  }
  FreeEnvironmentStringsW(block);

  std::wstring command = RestOfCommandLine();
  if (command.empty()) return 125;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 126;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
