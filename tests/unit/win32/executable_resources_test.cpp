// The resources of zintu.exe as Windows reads them back: the version resource through the
// version API, the manifest and the icon group as raw resources of the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "win32/text.hpp"

namespace {

// The only language the program's resources are expected in.
constexpr WORD kEnglishUnitedStates = 1033;

// The path comes from the ZINTU_EXECUTABLE macro, converted for the wide-character API.
std::wstring program_path() { return umbra::win32::to_utf16(ZINTU_EXECUTABLE); }

// The program loaded as a data file: its resources, none of its code.
class ProgramResources {
 public:
  // Both flags map the file for its resources without running any of its code. module_ stays null
  // on failure, which each test checks through get().
  ProgramResources()
      : module_(::LoadLibraryExW(program_path().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ProgramResources() {
    if (module_) ::FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

  // The bytes of resource (type, id) in English (United States); empty when it is missing.
  std::string bytes(LPCWSTR type, WORD id) const {
    // The lookup asks for this one language, so a resource stored only in another language comes
    // back empty.
    HRSRC found = ::FindResourceExW(module_, type, MAKEINTRESOURCEW(id), kEnglishUnitedStates);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(module_, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return {};
    // SizeofResource gives the exact length, since resource data carries no terminator.
    return std::string(static_cast<const char*>(data), ::SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

// Answers "<missing>" for an absent string, so the comparison fails with a readable value.
std::wstring query_string(const std::vector<std::uint8_t>& block, const std::wstring& name) {
  void* value = nullptr;
  UINT length = 0;
  // Block 000004b0 matches the single language and code page pair checked in the Translation value
  // below.
  const std::wstring path = L"\\StringFileInfo\\000004b0\\" + name;
  if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return L"<missing>";
  // The length is in characters and may include trailing nulls, which the loop below strips.
  std::wstring text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

TEST(ExecutableResources, VersionResourceCarriesTheProductAndItsVersion) {
  const std::wstring path = program_path();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  // A size of 0 means the file has no version resource.
  ASSERT_GT(size, 0u) << "no version resource in " << ZINTU_EXECUTABLE;
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_length = 0;
  // The root path "\\" yields the VS_FIXEDFILEINFO part of the block.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_length));
  ASSERT_EQ(fixed_length, sizeof(VS_FIXEDFILEINFO));
  // This value is the fixed signature every VS_FIXEDFILEINFO carries.
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The MS word holds major << 16 | minor and the LS word build << 16 | revision, so 0x00020000
  // and 0 read as 2.0.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);  // 2.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileSubtype, 0u);
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);

  // Each string below must be present with exactly this value.
  const std::map<std::wstring, std::wstring> strings = {
      {L"CompanyName", L"Zintu"},   {L"FileDescription", L"Zintu"}, {L"FileVersion", L"2.0.0"},
      {L"ProductName", L"Zintu"},   {L"ProductVersion", L"2.0.0"},
      {L"LegalCopyright", L"Copyright (C) 2026 Zintu"},
  };
  for (const auto& [name, value] : strings) EXPECT_EQ(query_string(block, name), value) << name.c_str();

  WORD* translation = nullptr;
  UINT translation_length = 0;
  // Translation holds pairs of WORDs (language, code page). Four bytes mean exactly one pair.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &translation_length));
  ASSERT_EQ(translation_length, 4u);  // one language and code page
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04B0);

  // The version resource is id 1, in English (United States).
  const ProgramResources resources;
  ASSERT_TRUE(resources.get());
  // The version resource must also be found by the exact id and language that bytes() asks for.
  EXPECT_FALSE(resources.bytes(RT_VERSION, 1).empty());
}

// The number of times `what` occurs in `text`.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The manifest must hold exactly one dependent assembly, with these identity attributes each
// written once, and none of the listed settings.
TEST(ExecutableResources, ManifestDependsOnCommonControlsSixAndSaysNothingElse) {
  const ProgramResources resources;
  ASSERT_TRUE(resources.get());
  const std::string manifest = resources.bytes(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty()) << "no manifest with id 1";
  // The trailing space keeps this from also counting "<assemblyIdentity".
  EXPECT_EQ(count(manifest, "<assembly "), 1u);
  EXPECT_EQ(count(manifest, "<dependency>"), 1u);
  EXPECT_EQ(count(manifest, "<dependentAssembly>"), 1u);
  EXPECT_EQ(count(manifest, "<assemblyIdentity"), 1u);
  for (const char* attribute :
       {"type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
        "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""}) {
    EXPECT_EQ(count(manifest, attribute), 1u) << attribute;
  }
  // No settings for scaling, elevation or supported systems.
  for (const char* absent : {"trustInfo", "requestedExecutionLevel", "compatibility", "supportedOS",
                             "dpiAware", "dpiAwareness", "windowsSettings", "<application"}) {
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
  }
}

#pragma pack(push, 2)
// Packing to 2 bytes matches the 6-byte header and 14-byte entries of an icon group resource. The
// static_assert below guards that layout.
struct GroupHeader {
  WORD reserved, type, count;
};
// The last field is the id of the RT_ICON resource that holds the image, which the loop below
// loads.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupHeader) == 6 && sizeof(GroupEntry) == 14);

// Reads four bytes most significant first. Bytes 00 00 01 00 give 256.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 3])};
}

TEST(ExecutableResources, IconGroupHoldsSixPngImagesInOrder) {
  const ProgramResources resources;
  ASSERT_TRUE(resources.get());
  const std::string group = resources.bytes(RT_GROUP_ICON, 32512);
  ASSERT_GE(group.size(), sizeof(GroupHeader));
  GroupHeader header{};
  // Copying into a local struct avoids reading packed fields in place from unaligned string data.
  std::memcpy(&header, group.data(), sizeof header);
  EXPECT_EQ(header.reserved, 0);
  EXPECT_EQ(header.type, 1);  // icons
  ASSERT_EQ(header.count, 6);
  // Six entries leave no room for trailing bytes: 6 + 6 * 14 = 90.
  ASSERT_EQ(group.size(), sizeof(GroupHeader) + 6 * sizeof(GroupEntry));

  // Sides in the order the entries must appear, smallest first.
  const std::uint32_t sides[] = {16, 24, 32, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    GroupEntry entry{};
    std::memcpy(&entry, group.data() + sizeof(GroupHeader) + i * sizeof(GroupEntry), sizeof entry);
    const std::uint32_t side = sides[i];
    SCOPED_TRACE("image " + std::to_string(i + 1));
    // Image ids run 1 to 6 in the same order as the sides.
    EXPECT_EQ(entry.id, i + 1);
    // The width and height fields are single bytes, so 256 cannot be stored in them.
    EXPECT_EQ(entry.width, side == 256 ? 0 : side);  // 256 is stored as 0
    EXPECT_EQ(entry.height, side == 256 ? 0 : side);
    EXPECT_EQ(entry.colours, 0);
    EXPECT_EQ(entry.reserved, 0);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bits, 32);

    const std::string image = resources.bytes(RT_ICON, entry.id);
    // The size recorded in the group entry must equal the size of the image resource.
    ASSERT_EQ(image.size(), entry.bytes);
    // The header checks below read up to byte 25.
    ASSERT_GE(image.size(), 26u);
    // After the 8-byte signature and the 4-byte chunk length comes the IHDR chunk, with width at
    // 16, height at 20, bit depth at 24 and colour type at 25.
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(image.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(image, 16), side);
    EXPECT_EQ(big_endian(image, 20), side);
    EXPECT_EQ(static_cast<std::uint8_t>(image[24]), 8);  // 8 bits per channel
    EXPECT_EQ(static_cast<std::uint8_t>(image[25]), 6);  // RGBA
  }
}

// Only the resources above, and each only in English (United States).
TEST(ExecutableResources, NothingBesidesTheVersionTheIconsAndTheManifest) {
  const ProgramResources resources;
  ASSERT_TRUE(resources.get());
  std::set<std::uintptr_t> types;
  ::EnumResourceTypesW(
      resources.get(),
      [](HMODULE, LPWSTR type, LONG_PTR found) -> BOOL {
        // Any named (string) type is recorded as all ones, so it shows up as an unexpected entry
        // in the comparison.
        reinterpret_cast<std::set<std::uintptr_t>*>(found)->insert(
            IS_INTRESOURCE(type) ? reinterpret_cast<std::uintptr_t>(type) : ~std::uintptr_t{0});
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&types));
  const std::set<std::uintptr_t> expected = {
      reinterpret_cast<std::uintptr_t>(RT_ICON), reinterpret_cast<std::uintptr_t>(RT_GROUP_ICON),
      reinterpret_cast<std::uintptr_t>(RT_VERSION), reinterpret_cast<std::uintptr_t>(RT_MANIFEST)};
  EXPECT_EQ(types, expected);

  struct Check {
    LPCWSTR type;
    WORD id;
  };
  // Each resource the earlier tests read must exist in exactly one language, English (United
  // States).
  for (const Check& check : {Check{RT_VERSION, 1}, Check{RT_MANIFEST, 1}, Check{RT_GROUP_ICON, 32512}}) {
    std::vector<WORD> languages;
    ::EnumResourceLanguagesW(
        resources.get(), check.type, MAKEINTRESOURCEW(check.id),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) -> BOOL {
          reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
          return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kEnglishUnitedStates});
  }
}

}  // namespace
