// The Linux backend's page bridge against the page surface: which half holds what.
#include <gtest/gtest.h>

#include <string>

#include "core/page_internals.hpp"
#include "linux/page_bridge.hpp"

namespace {

TEST(PageBridge, TheKeyIsWrittenOnceInTheBridgeAndNeverInThePageWorld) {
  const std::string bridge = umbra::page_bridge_script("k\"</script>@KEY@");
  for (const char* placeholder :
       {"@ENDPOINT@", "@HEADER@", "@CHANNEL@", "@CALL@", "@ANSWER@"}) {
    EXPECT_EQ(bridge.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_EQ(bridge.find("@KEY@"), bridge.rfind("@KEY@"));  // only the key's own text
  const std::string quoted = R"("k\"</script>@KEY@")";
  const auto at = bridge.find(quoted);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bridge.find(quoted, at + 1), std::string::npos);
  EXPECT_NE(bridge.find("\"umbra-ipc://localhost/__call/\""), std::string::npos);
  EXPECT_NE(bridge.find("\"Umbra-Call-Key\""), std::string::npos);

  // The page's world gets the surface: no key, no endpoint, no header, no channel.
  const std::string surface = umbra::page_internals_script();
  for (const char* absent : {"@", "umbra-ipc", "Umbra-Call-Key", "umbraCall", "messageHandlers",
                             "fetch"}) {
    EXPECT_EQ(surface.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(surface.find("\"__UMBRA_INTERNALS__\""), std::string::npos);
  // Both halves name the same two events.
  for (const std::string_view event : {umbra::kCallEvent, umbra::kAnswerEvent}) {
    EXPECT_NE(surface.find("\"" + std::string(event) + "\""), std::string::npos) << event;
    EXPECT_NE(bridge.find("\"" + std::string(event) + "\""), std::string::npos) << event;
  }
}

}  // namespace
