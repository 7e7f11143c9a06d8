// The fatal path, threads, the call key's randomness and the application-data folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>

#include "child_process.hpp"
#include "umbra/thread.hpp"
#include "win32/app_folders.hpp"
#include "core/call_key.hpp"
#include "win32/text.hpp"

namespace {

// Runs this executable again with --fatal, which main passes to run_child_part, and checks both
// the exit status and every byte the child wrote to standard error.
TEST(FatalPath, ReportsOnStandardErrorThenFailsFastWithCodeSeven) {
  const auto child = win32_test::run_child({L"--fatal"});
  EXPECT_EQ(child.exit_code, 0xC0000409u);  // STATUS_STACK_BUFFER_OVERRUN: the fail-fast status
  EXPECT_EQ(child.error_output, "unable to create thread with 8MiB stack: the system said no\n");
}

// GetThreadDescription is looked up at run time, so the test still runs where kernel32 does not
// export it. The placeholder texts then make the name comparison fail with a readable message.
std::wstring own_thread_description() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, wchar_t**);
  const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
  if (!found) return L"(no thread descriptions here)";
  wchar_t* text = nullptr;
  if (FAILED(reinterpret_cast<GetDescription>(reinterpret_cast<void*>(found))(::GetCurrentThread(), &text))) {
    return L"(unreadable)";
  }
  std::wstring name = text ? text : L"";
  ::LocalFree(text);
  return name;
}

TEST(Thread, RunsOnAStackOfExactlyTheSizeAskedForUnderItsName) {
  ULONG_PTR low = 0, high = 0;
  std::wstring name;
  int big_frame_sum = 0;
  // 8u << 20 is 8 MiB, which is 8388608 bytes.
  auto thread = umbra::Thread::spawn("app-context", 8u << 20, [&] {
    ::GetCurrentThreadStackLimits(&low, &high);
    name = own_thread_description();
    // A frame far larger than the default 1 MiB stack would allow.
    volatile char frame[6 << 20];
    // Writing both ends of the 6 MiB frame reaches memory far past a default stack. The sum is 1 +
    // 2 = 3 only if both writes succeeded.
    frame[0] = 1;
    frame[sizeof frame - 1] = 2;
    big_frame_sum = frame[0] + frame[sizeof frame - 1];
  });
  ASSERT_TRUE(thread) << thread.error().message;
  thread->join();
  // The stack limits reported inside the thread span exactly the reserved size, no more and no
  // less.
  EXPECT_EQ(high - low, 8u << 20);
  EXPECT_EQ(name, L"app-context");
  EXPECT_EQ(big_frame_sum, 3);
}

TEST(Thread, AnImpossibleStackIsAnErrorAndTheBodyNeverRuns) {
  bool ran = false;
  // 1 << 46 bytes, that is 64 TiB, cannot be reserved, so spawn has to fail before the body
  // starts.
  auto thread = umbra::Thread::spawn("x", std::size_t{1} << 46, [&] { ran = true; });
  ASSERT_FALSE(thread);
  EXPECT_FALSE(thread.error().message.empty());
  EXPECT_FALSE(ran);
}

TEST(CallKey, IsTwentyKeyCharactersAndNewEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    auto key = umbra::draw_call_key(umbra::process_platform());
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(key->size(), 20u);
    // A key must contain none of the double quote, single quote, backslash, space, backtick, comma
    // or semicolon characters.
    EXPECT_EQ(key->find_first_of("\"'\\ `,;"), std::string::npos) << *key;
    keys.insert(*key);
  }
  // Eight draws have to give eight different keys; any repeat would make the set smaller.
  EXPECT_EQ(keys.size(), 8u);
}

std::wstring environment(const wchar_t* name) {
  // 32768 wide characters is enough for the largest environment value plus its terminator. The
  // returned length leaves out the terminator, and a missing variable returns 0, giving an empty
  // string.
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
  return std::wstring(buffer, length);
}

TEST(AppFolders, AreTheUsersRoamingAndLocalApplicationDataFolders) {
  const auto roaming = umbra::win32::roaming_data_folder();
  const auto local = umbra::win32::local_data_folder();
  ASSERT_TRUE(roaming) << roaming.error().message;
  ASSERT_TRUE(local) << local.error().message;
  EXPECT_EQ(roaming->wstring(), environment(L"APPDATA"));
  EXPECT_EQ(local->wstring(), environment(L"LOCALAPPDATA"));
  EXPECT_NE(*roaming, *local);
}

}  // namespace
