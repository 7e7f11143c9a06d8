// The single-instance hand-over between two real processes: the mutex, the hidden window
// and WM_COPYDATA, byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "child_process.hpp"
#include "core/app_names.hpp"
#include "plugins/single_instance.hpp"
#include "win32/single_instance_win32.hpp"
#include "win32/text.hpp"

namespace si = umbra::single_instance;
using umbra::win32::to_utf16;
using umbra::win32::to_utf8;

namespace win32_test {

// Pretends that the working directory cannot be read, as GetCurrentDirectoryW failing does.
class NoDirectory final : public si::Platform {
 public:
  // Passes every call on to the real platform except current_directory, so only the directory part
  // of the hand-over changes.
  explicit NoDirectory(std::unique_ptr<si::Platform> real) : real_(std::move(real)) {}
  bool take_lock(const si::Names& n) override { return real_->take_lock(n); }
  umbra::Result<void> listen(const si::Names& n, si::MessageHandler h) override { return real_->listen(n, std::move(h)); }
  std::unique_ptr<si::Peer> find(const si::Names& n) override { return real_->find(n); }
  void pause(std::chrono::milliseconds d) override { real_->pause(d); }
  // With an empty directory, the hand-over test expects the message to begin directly with the NUL
  // that comes before the first argument.
  std::string current_directory() override { return {}; }
  std::vector<std::string> arguments() override { return real_->arguments(); }
  void end_process() override { real_->end_process(); }

 private:
  std::unique_ptr<si::Platform> real_;
};

// The later copy: argv[2] is the identifier, argv[3] "no-directory" or anything else.
// 0: handed over; 3: it took the lock after all; 4: no first copy found.
int run_hand_over_child(int argc, wchar_t** argv) {
  // Returns 2 when the identifier or the directory mode is missing.
  if (argc < 4) return 2;
  const auto names = *si::names_for(to_utf8(argv[2]));
  std::unique_ptr<si::Platform> platform = umbra::win32::make_single_instance_platform();
  if (std::wstring(argv[3]) == L"no-directory") platform = std::make_unique<NoDirectory>(std::move(platform));
  // Getting the lock means no first copy holds the mutex, so exit code 3 tells the parent that the
  // test setup is broken.
  if (platform->take_lock(names)) return 3;
  return si::hand_over(*platform, names) ? 0 : 4;
}

}  // namespace win32_test

namespace {

struct Message {
  std::uint32_t kind;
  std::string bytes;
};

// Adding the test name and the process id keeps mutex and window names separate between tests and
// between concurrent runs.
std::string unique_identifier(const char* test) {
  return std::string("gg.zintu.test-") + test + "-" + std::to_string(::GetCurrentProcessId());
}

// The hidden window is found by the class name and window title taken from names, both converted
// to UTF-16.
HWND find_hidden_window(const si::Names& names) {
  return ::FindWindowW(to_utf16(names.window_class).c_str(), to_utf16(names.window).c_str());
}

class FirstCopy {
 public:
  explicit FirstCopy(const std::string& identifier, bool listening = true)
      : names(*si::names_for(identifier)), platform(umbra::win32::make_single_instance_platform()) {
    EXPECT_TRUE(platform->take_lock(names));
    if (listening) {
      // The handler captures this, so a FirstCopy must stay where it was built; the tests keep it
      // on the stack or behind a unique_ptr.
      auto listened = platform->listen(names, [this](std::uint32_t kind, std::string_view bytes) {
        // The bytes are copied into an owned string, so the recorded message does not depend on
        // the buffer behind the view.
        messages.push_back({kind, std::string(bytes)});
      });
      EXPECT_TRUE(listened) << listened.error().message;
    }
  }
  si::Names names;
  std::unique_ptr<si::Platform> platform;
  std::vector<Message> messages;
};

TEST(SingleInstanceWin32, FirstCopyHoldsTheMutexAndAnInvisibleWindowUntilReleased) {
  const std::string id = unique_identifier("objects");
  auto first = std::make_unique<FirstCopy>(id);
  const HWND window = find_hidden_window(first->names);
  ASSERT_NE(window, nullptr);
  // The extended style has to match this value exactly.
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)), 0x080800A0u);
  // WS_POPUP | WS_VISIBLE; the system keeps the WS_CLIPSIBLINGS it gave the window at creation.
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)) & ~DWORD{WS_CLIPSIBLINGS}, 0x90000000u);
  // The window belongs to the test thread. SendMessageW from this thread calls the window
  // procedure directly, so every WM_COPYDATA sent in these tests has been handled by the time the
  // call returns.
  EXPECT_EQ(::GetWindowThreadProcessId(window, nullptr), ::GetCurrentThreadId());

  // Another taker of the same mutex is a later copy.
  EXPECT_FALSE(umbra::win32::make_single_instance_platform()->take_lock(first->names));

  // Destroying FirstCopy destroys its platform; the two checks below show that the window is gone
  // and the mutex can be taken again.
  first.reset();  // the release at exit
  EXPECT_EQ(find_hidden_window(*si::names_for(id)), nullptr);
  EXPECT_TRUE(umbra::win32::make_single_instance_platform()->take_lock(*si::names_for(id)));
}

TEST(SingleInstanceWin32, ALaterProcessHandsOverItsDirectoryAndArgumentsByteForByte) {
  const std::string id = unique_identifier("hand-over");
  FirstCopy first(id);
  wchar_t temp[MAX_PATH + 1];
  const DWORD temp_length = ::GetTempPathW(MAX_PATH + 1, temp);
  // A directory name with non-ASCII letters and CJK characters, made unique by the process id, so
  // the UTF-16 to UTF-8 conversion of the working directory is checked byte for byte.
  const std::wstring directory = std::wstring(temp, temp_length) + L"zintu h\u00e4nd-\u65e5\u672c-" +
                                 std::to_wstring(::GetCurrentProcessId());
  // A directory left over from an earlier run is accepted.
  ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);

  struct Case {
    std::wstring directory_mode;
    std::string expected_directory;
  };
  const Case cases[] = {{L"real", to_utf8(directory)}, {L"no-directory", ""}};
  for (const Case& c : cases) {
    first.messages.clear();
    // Among the arguments are an empty one, one with a character outside the Basic Multilingual
    // Plane, and one containing a pipe, which is the separator of the older form.
    const std::vector<std::wstring> arguments = {L"--hand-over", to_utf16(id), c.directory_mode, L"",
                                                 L"\u00fcn\u00ef \U0001F3AE \u65e5\u672c", L"a|b"};
    // The child is started in directory, so the real directory mode sends that path.
    const auto child = win32_test::run_child(arguments, directory);
    EXPECT_EQ(child.exit_code, 0u) << child.error_output;
    ASSERT_EQ(first.messages.size(), 1u);
    EXPECT_EQ(first.messages[0].kind, 1543u);
    // The expected bytes are the directory, followed by a NUL and then the argument for each
    // argument, starting with the child's own path. An empty argument shows up as two NULs in a
    // row, and without a directory the bytes begin with a NUL.
    std::string expected = c.expected_directory;
    for (const std::string& argument : {to_utf8(win32_test::own_path()), std::string("--hand-over"), id,
                                        to_utf8(c.directory_mode), std::string(),
                                        std::string("\u00fcn\u00ef \U0001F3AE \u65e5\u672c"), std::string("a|b")}) {
      expected.push_back('\0');
      expected += argument;
    }
    EXPECT_EQ(first.messages[0].bytes, expected);
    const auto decoded = si::decode_message(first.messages[0].kind, first.messages[0].bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->cwd, c.expected_directory);
    // Seven arguments: the child's own path plus the six it was given.
    ASSERT_EQ(decoded->args.size(), 7u);
    EXPECT_EQ(decoded->args[4], "");
    EXPECT_EQ(decoded->args[5], "\u00fcn\u00ef \U0001F3AE \u65e5\u672c");
  }
  ::RemoveDirectoryW(directory.c_str());
}

TEST(SingleInstanceWin32, ALaterProcessThatFindsNoWindowSendsNothing) {
  const std::string id = unique_identifier("no-window");
  // Without listen there is no hidden window, so the child finds the lock taken but has nothing to
  // send to, and exits with 4.
  FirstCopy first(id, /*listening=*/false);  // holds the mutex, has no window
  const auto child = win32_test::run_child({L"--hand-over", to_utf16(id), L"real"});
  EXPECT_EQ(child.exit_code, 4u);
}

LRESULT send_copy_data(HWND window, ULONG_PTR kind, const void* data, DWORD size) {
  // dwData carries the kind, cbData the byte count and lpData the bytes. The const_cast is there
  // only because the structure's field is not const.
  COPYDATASTRUCT copy{kind, size, const_cast<void*>(data)};
  return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

TEST(SingleInstanceWin32, TheWindowTakesEveryCopyDataMessageAndPassesItsBytesOn) {
  FirstCopy first(unique_identifier("forms"));
  const HWND window = find_hidden_window(first.names);
  ASSERT_NE(window, nullptr);
  // The size passed drops only the final terminator, so the embedded NUL and "ignored" are sent as
  // well. The expected decode ends the older form at that NUL.
  const char older[] = "D|a|b\0ignored";
  // The window answers 1 to every kind, even 7; it is decode_message that refuses a kind.
  EXPECT_EQ(send_copy_data(window, 1542, older, sizeof older - 1), 1);
  EXPECT_EQ(send_copy_data(window, 1543, nullptr, 0), 1);
  EXPECT_EQ(send_copy_data(window, 7, "x", 1), 1);
  ASSERT_EQ(first.messages.size(), 3u);

  const auto older_form = si::decode_message(first.messages[0].kind, first.messages[0].bytes);
  ASSERT_TRUE(older_form);
  // In the older form the directory comes first, followed by the arguments, all separated by '|'.
  EXPECT_EQ(*older_form, (si::HandOver{{"a", "b"}, "D"}));
  const auto empty = si::decode_message(first.messages[1].kind, first.messages[1].bytes);
  ASSERT_TRUE(empty);
  // An empty payload of kind 1543 decodes to no arguments and an empty directory.
  EXPECT_EQ(*empty, (si::HandOver{{}, ""}));
  EXPECT_FALSE(si::decode_message(first.messages[2].kind, first.messages[2].bytes));
}

}  // namespace
