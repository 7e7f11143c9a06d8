// Child processes of the test program.
#include "child_process.hpp"

#include <stdexcept>
#include <thread>

#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace win32_test {

using umbra::win32::UniqueHandle;

// The 32768-character buffer is enough for the longest extended-length path. The length
// GetModuleFileNameW returns, without the null, trims it.
std::wstring own_path() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

std::wstring quote_argument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The child's standard output and standard error both go into one pipe, and the parent reads it.
ChildResult run_child(const std::vector<std::wstring>& arguments, const std::wstring& directory) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
  // The read end is made non-inheritable so the child gets only the write end.
  UniqueHandle reader(read_end), writer(write_end);
  ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

  std::wstring command_line = quote_argument(own_path());
  for (const auto& argument : arguments) command_line += L" " + quote_argument(argument);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writer.get();
  startup.hStdError = writer.get();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    throw std::runtime_error("CreateProcessW: " + umbra::win32::describe_error(::GetLastError()));
  }
  UniqueHandle child(process.hProcess), thread(process.hThread);
  // ReadFile reports end of file only once every write end is closed. Keeping the parent's copy
  // would leave the drain thread blocked forever.
  writer.reset();  // the child holds the only write end now

  ChildResult result;
  // Reading on a separate thread keeps a child that fills the pipe buffer from blocking while this
  // thread waits for it to exit.
  std::thread drain([&] {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      result.error_output.append(buffer, got);
    }
  });
  // Messages sent to this thread's windows (the hand-over) are dispatched while waiting.
  for (;;) {
    HANDLE waited = child.get();
    // WAIT_OBJECT_0 means the child exited, WAIT_OBJECT_0 + 1 means messages are queued, and
    // WAIT_TIMEOUT comes after 60 seconds without either.
    const DWORD woke = ::MsgWaitForMultipleObjects(1, &waited, FALSE, 60'000, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0 + 1) {
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
      continue;
    }
    // A hung child is killed with exit code 0xDEAD. The wait below makes sure it is gone before
    // its exit code is read.
    if (woke == WAIT_TIMEOUT) ::TerminateProcess(child.get(), 0xDEAD);
    break;
  }
  ::WaitForSingleObject(child.get(), INFINITE);
  drain.join();
  ::GetExitCodeProcess(child.get(), &result.exit_code);
  return result;
}

}  // namespace win32_test
