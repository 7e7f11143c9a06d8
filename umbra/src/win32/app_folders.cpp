// The known folders FOLDERID_RoamingAppData and FOLDERID_LocalAppData.
#include "win32/app_folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "win32/text.hpp"

namespace umbra::win32 {
namespace {

struct FreeTaskMemory {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, const char* what) {
  wchar_t* path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  // The path is the caller's to free even when the call fails.
  const std::unique_ptr<wchar_t, FreeTaskMemory> owned(path);
  if (FAILED(result) || !path) {
    return fail(std::string("cannot find the ") + what + " folder: " +
                describe_error(static_cast<DWORD>(result)));
  }
  return std::filesystem::path(path);
}

}  // namespace

Result<std::filesystem::path> roaming_data_folder() {
  return known_folder(FOLDERID_RoamingAppData, "roaming application-data");
}

Result<std::filesystem::path> local_data_folder() {
  return known_folder(FOLDERID_LocalAppData, "local application-data");
}

}  // namespace umbra::win32
