// How the browser layer learns whether a WebView2 runtime is installed: the version value
// "pv" of the runtime's EdgeUpdate client key, machine-wide in the 32-bit registry view, then
// for the user.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "win32/text.hpp"
#include "win32/webview2_runtime.hpp"

namespace {

using umbra::win32::kWebView2ClientKey;

// A version value written for the length of a test, removed with its key afterwards.
class RegisteredVersion {
 public:
  RegisteredVersion(HKEY root, REGSAM view, const std::wstring& version) : root_(root), view_(view) {
    HKEY key = nullptr;
    ::RegCreateKeyExW(root, kWebView2ClientKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr);
    if (!key) return;
    ::RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                     static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
  ~RegisteredVersion() { ::RegDeleteKeyExW(root_, kWebView2ClientKey, view_, 0); }

 private:
  HKEY root_;
  REGSAM view_;
};

struct Registration {
  HKEY root;
  REGSAM view;
  const wchar_t* version;
};

struct Case {
  const char* name;
  std::vector<Registration> registered;
  std::optional<std::string> expected;
};

TEST(WebView2Runtime, FoundMachineWideInThe32BitViewThenForTheUser) {
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"machine-wide", {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"120.0.2210.61"}}, "120.0.2210.61"},
      {"for the user", {{HKEY_CURRENT_USER, 0, L"119.0.2151.97"}}, "119.0.2151.97"},
      {"machine-wide first",
       {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"120.0.2210.61"}, {HKEY_CURRENT_USER, 0, L"119.0.2151.97"}},
       "120.0.2210.61"},
      {"empty machine-wide version", {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L""}}, std::nullopt},
      {"zero machine-wide version, user's present",
       {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"0.0.0.0"}, {HKEY_CURRENT_USER, 0, L"119.0.2151.97"}},
       "119.0.2151.97"},
      {"zero user's version", {{HKEY_CURRENT_USER, 0, L"0.0.0.0"}}, std::nullopt},
      // A 64-bit program sees the 32-bit view only when it asks for it.
      {"machine-wide in the 64-bit view only", {{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"120.0.2210.61"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<RegisteredVersion>> registered;
    for (const Registration& r : c.registered) {
      registered.push_back(std::make_unique<RegisteredVersion>(r.root, r.view, r.version));
    }
    EXPECT_EQ(umbra::win32::installed_webview2_runtime(), c.expected);
  }
}

}  // namespace
