// The names downloads are saved under: what is made of a server's suggestion, and the free
// name picked beside files that exist.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../../umbra/src/core/download_name.hpp"

namespace {

using umbra::download_file_name;
using umbra::NameTry;

TEST(DownloadName, ASuggestionBecomesOnePlainVisibleName) {
  const std::string nul_inside("a\0b.txt", 7);
  const struct {
    std::string suggested, expected;
  } cases[] = {
      {"notes.txt", "notes.txt"},
      {"../x", "x"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"a/b", "b"},
      {"a\\b\\c.exe", "c.exe"},
      {"dir/", "download"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"...", "download"},
      {" . ", "download"},
      {".hidden", "hidden"},
      {"..config.json", "config.json"},
      {"trailing. . ", "trailing"},
      {nul_inside, "a_b.txt"},
      {"line\nbreak\r\t.txt", "line_break__.txt"},
      {"bell\x07\x7f.txt", "bell__.txt"},
      {"what?<is>:this|\"*.txt", "what__is__this___.txt"},
      {"bad\xff\xfe utf8.txt", "bad__ utf8.txt"},
      {"overlong\xc0\xaf.txt", "overlong__.txt"},
      {"gro\xc3\x9f\xe6\x96\x87\xf0\x9f\x8e\xae.txt", "gro\xc3\x9f\xe6\x96\x87\xf0\x9f\x8e\xae.txt"},
      {"invoice\xe2\x80\xaetxt.exe", "invoice_txt.exe"},  // right-to-left override
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"com1.tar.gz", "_com1.tar.gz"},
      {"console.txt", "console.txt"},
      {"LPT0", "LPT0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(download_file_name(c.suggested), c.expected);
  }
}

TEST(DownloadName, TheFolderIsTheConfiguredOneOrDownloadsInTheHomeFolder) {
  const struct {
    const char *configured, *home, *expected;
  } cases[] = {
      {"/home/p/Incoming", "/home/p", "/home/p/Incoming"},
      {"/home/p/Incoming/", "/home/p", "/home/p/Incoming"},
      {"", "/home/p", "/home/p/Downloads"},                 // not configured
      {"/home/p", "/home/p", "/home/p/Downloads"},          // turned off: the home folder
      {"/home/p/", "/home/p//", "/home/p/Downloads"},
      {"/", "/home/p", "/home/p/Downloads"},
      {"Downloads", "/home/p", "/home/p/Downloads"},        // relative: not a folder to trust
      {"", "/", "/Downloads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(umbra::choose_download_folder(c.configured, c.home), c.expected);
  }
}

TEST(DownloadName, LongNamesAreShortenedKeepingTheExtension) {
  const std::string stem(400, 'a');
  EXPECT_EQ(download_file_name(stem + ".txt"), std::string(196, 'a') + ".txt");
  EXPECT_EQ(download_file_name(stem), std::string(200, 'a'));
  // Shortened between characters, never inside one: 100 two-byte letters and a half.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\xc3\xa9";
  const std::string shortened = download_file_name(wide + ".pdf");
  EXPECT_EQ(shortened, wide.substr(0, 196) + ".pdf");
  const std::string odd = download_file_name("x" + wide + ".pdf");
  EXPECT_EQ(odd, "x" + wide.substr(0, 194) + ".pdf");
  // A "extension" too long to be one is shortened with the rest.
  EXPECT_EQ(download_file_name("a." + stem).size(), 200u);
  // Every numbered name still fits a file name.
  EXPECT_LE(umbra::numbered_download_name(download_file_name(stem + ".txt"), 999).size(), 255u);
}

TEST(DownloadName, TakenNamesAreNeverReused) {
  const struct {
    const char* name;
    std::set<std::string> existing;
    std::string placed;
  } cases[] = {
      {"nothing there", {}, "notes.txt"},
      {"the name is taken", {"notes.txt"}, "notes (1).txt"},
      {"several are", {"notes.txt", "notes (1).txt", "notes (2).txt"}, "notes (3).txt"},
      {"a gap is used", {"notes.txt", "notes (2).txt"}, "notes (1).txt"},
      {"other names do not matter", {"Notes.txt", "notes.txt.part"}, "notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tried;
    auto placed = umbra::place_download("notes.txt", [&](const std::string& candidate) {
      tried.push_back(candidate);
      return c.existing.contains(candidate) ? NameTry::Taken : NameTry::Placed;
    });
    ASSERT_TRUE(placed) << placed.error().message;
    EXPECT_EQ(*placed, c.placed);
    // Tried in order, from the name itself, up to the one placed.
    EXPECT_EQ(tried.front(), "notes.txt");
    EXPECT_EQ(tried.back(), c.placed);
  }
  EXPECT_EQ(umbra::numbered_download_name("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(umbra::numbered_download_name("README", 4), "README (4)");
  EXPECT_EQ(umbra::numbered_download_name("bashrc", 1), "bashrc (1)");
}

TEST(DownloadName, AFailureOrNoFreeNameIsAnError) {
  int tries = 0;
  auto failed = umbra::place_download("x.bin", [&](const std::string&) {
    ++tries;
    return NameTry::Failed;
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(tries, 1);  // a failure is not a taken name: nothing else is tried
  auto full = umbra::place_download("x.bin", [](const std::string&) { return NameTry::Taken; });
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().message.find("no free name"), std::string::npos);
}

}  // namespace
