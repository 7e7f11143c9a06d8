#pragma once
// A grant for the call tests: every key granted to window "main" on https://zintu.gg, as
// the program's grant does for the game site.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "umbra/acl.hpp"
#include "umbra/glob.hpp"

namespace zintu_test {

inline umbra::CapabilityGrant grant_of(std::initializer_list<const char*> keys) {
  umbra::CapabilityGrant grant;
  grant.app_manifest_present = true;
  for (const char* key : keys) {
    auto remote = umbra::compile_remote_pattern("https://zintu.gg/*");
    auto main = umbra::Glob::compile("main");
    EXPECT_TRUE(remote && main);
    grant.allowed[key].push_back(
        umbra::CommandGrant{umbra::GrantOrigin{std::move(*remote)}, {std::move(*main)}, {}, {}});
  }
  return grant;
}

}  // namespace zintu_test
