// Local pages: request path to asset key, the keys tried, and content types.
#include <gtest/gtest.h>

#include <string>

#include "../../../umbra/src/core/local_pages.hpp"
#include "brotli_fixture.hpp"

namespace {

using shell_test::brotli;
using shell_test::bytes_of;

TEST(LocalPages, RequestPathToAssetKey) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/icon.png", "/icon.png"},
      {"icon.png", "/icon.png"},
      {"/dir/", "/dir"},              // one trailing "/" removed
      {"/dir//", "/dir"},             // the second one is an empty component
      {"//", "/"},                    // not empty after the trailing "/" goes: no index
      {"/a//b/./c", "/a/b/c"},        // empty and "." components dropped
      {"/a/../b", "/a/../b"},         // ".." is a component like any other: keys are exact
      {"/my%20page.html", "/my page.html"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/%FF", "/\xEF\xBF\xBD"},                  // not UTF-8: U+FFFD
      {"/%C3%28", "/\xEF\xBF\xBD("},              // a broken sequence, then what follows
      {"/%E2%82", "/\xEF\xBF\xBD"},               // truncated sequence: one U+FFFD
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate bytes
      {"/%2F", "/"},                  // decoded after the trailing "/" was looked at
      {"/a%2Fb", "/a/b"},
      {"/%zz%4", "/%zz%4"},           // "%" without two hex digits stays
      {"/Icon.PNG", "/Icon.PNG"},     // case is kept
  };
  for (const Case& c : cases) EXPECT_EQ(umbra::local_asset_key(c.path), c.key) << "path " << c.path;
}

TEST(LocalPages, KeysTriedInOrder) {
  using Keys = std::vector<std::string>;
  EXPECT_EQ(umbra::local_asset_candidates("/about"),
            (Keys{"/about", "/about.html", "/about/index.html", "/index.html"}));
  EXPECT_EQ(umbra::local_asset_candidates("/docs/"),
            (Keys{"/docs", "/docs.html", "/docs/index.html", "/index.html"}));
  EXPECT_EQ(umbra::local_asset_candidates(""),
            (Keys{"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}));
}

TEST(LocalPages, ContentTypeFromBytesThenExtension) {
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  struct Case {
    const char* key;
    std::string bytes;
    const char* type;
  };
  const Case cases[] = {
      {"/icon.png", png, "image/png"},
      {"/icon.bin", png, "image/png"},                          // the bytes decide
      {"/index.html", "<!DOCTYPE html>\n<html></html>", "text/html"},
      {"/page", "  \n<html lang=\"en\">", "text/html"},         // no extension needed
      {"/notes.txt", "<!-- a comment first -->", "text/html"},   // HTML by its bytes
      {"/style.css", "body { color: red }", "text/css"},         // plain text: the extension
      {"/app.js", "export const x = 1;", "text/javascript"},
      {"/data.json", "{\"a\": 1}", "application/json"},
      {"/logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"/photo.JPG", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"/anim.gif", "GIF89a....", "image/gif"},
      {"/readme", "just some words", "text/plain"},
      {"/blob", std::string("\x01\x02\x03\x00", 4), "application/octet-stream"},
      {"/htmlish", "<htmlx>", "text/plain"},                     // not a tag HTML opens with
  };
  for (const Case& c : cases) {
    const auto bytes = bytes_of(c.bytes);
    EXPECT_EQ(umbra::local_content_type(c.key, bytes), c.type) << c.key;
  }
}

TEST(LocalPages, ServesTheFirstKeyFoundAndFallsBackToTheStartPage) {
  const std::string index = "<!doctype html>\n<title>Start</title>\n";
  const std::string png("\x89PNG\r\n\x1A\nrest", 12);
  const auto stored_index = brotli(index);
  const auto stored_icon = brotli(png);
  const auto stored_about = brotli("<!doctype html><title>About</title>");
  const auto stored_guide = brotli("<!doctype html><title>Guide</title>");
  const umbra::EmbeddedFile files[] = {{"/icon.png", stored_icon},
                                       {"/index.html", stored_index},
                                       {"/about.html", stored_about},
                                       {"/guide/index.html", stored_guide}};
  const umbra::EmbeddedAssets assets(files);

  struct Case {
    const char* path;
    const char* key;
    const char* type;
    bool is_page;
  };
  const Case cases[] = {
      {"/index.html", "/index.html", "text/html", true},
      {"/", "/index.html", "text/html", true},
      {"", "/index.html", "text/html", true},
      {"/icon.png", "/icon.png", "image/png", false},
      {"/about", "/about.html", "text/html", true},
      {"/guide/", "/guide/index.html", "text/html", true},
      {"/no/such/file.js", "/index.html", "text/html", true},
      {"/ICON.PNG", "/index.html", "text/html", true},
  };
  for (const Case& c : cases) {
    const auto page = umbra::serve_local_page(assets, c.path);
    ASSERT_TRUE(page) << c.path;
    EXPECT_EQ(page->key, c.key) << c.path;
    EXPECT_EQ(page->content_type, c.type) << c.path;
    EXPECT_EQ(page->is_page, c.is_page) << c.path;
  }
  // Pages go out exactly as stored.
  EXPECT_EQ(umbra::serve_local_page(assets, "/")->bytes, bytes_of(index));
  EXPECT_EQ(umbra::serve_local_page(assets, "/icon.png")->bytes, bytes_of(png));

  // Without a start page, a path that names nothing has no answer.
  const umbra::EmbeddedFile only_icon[] = {{"/icon.png", stored_icon}};
  EXPECT_EQ(umbra::serve_local_page(umbra::EmbeddedAssets(only_icon), "/missing"), std::nullopt);
}

}  // namespace
