// Wine leaves QT_* and VK_* out of a Windows program's environment. wine-run
// passes them as RATES_WINE_ENV_<name>; this starts the rest of its command
// line with each one under its own name, and ends with the program's status.
//
//   wine-env.exe PROGRAM [ARG...]
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kPrefix[] = L"RATES_WINE_ENV_";

// The command line after its first word, as CommandLineToArgvW splits that word.
const wchar_t* AfterFirstWord(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

void Forward() {
  std::vector<std::wstring> found;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
    if (std::wcsncmp(entry, kPrefix, std::wcslen(kPrefix)) == 0) found.emplace_back(entry);
  }
  FreeEnvironmentStringsW(block);
  for (const std::wstring& entry : found) {
    const std::size_t equals = entry.find(L'=');
    if (equals == std::wstring::npos) continue;
    const std::wstring name = entry.substr(0, equals);
    SetEnvironmentVariableW(name.substr(std::wcslen(kPrefix)).c_str(),
                            entry.substr(equals + 1).c_str());
    SetEnvironmentVariableW(name.c_str(), nullptr);
  }
}

}  // namespace

int main() {
  Forward();
  std::wstring command = AfterFirstWord(GetCommandLineW());
  if (command.empty()) {
    std::fputs("usage: wine-env.exe PROGRAM [ARG...]\n", stderr);
    return 2;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  // The program ends with this one (a test's time-out kills this one).
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  // Under load, with many tests starting at once, Wine now and then fails a
  // start with ERROR_INTERNAL_ERROR that a second attempt does not meet; any
  // other failure is the command's own and is reported at once.
  PROCESS_INFORMATION process{};
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Sleep(200);
    error = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                           nullptr, nullptr, &startup, &process)
                ? ERROR_SUCCESS
                : GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
  }
  if (error != ERROR_SUCCESS) {
    std::fprintf(stderr, "wine-env: cannot start %ls (error %lu)\n", command.c_str(), error);
    return 3;
  }
  if (job) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
