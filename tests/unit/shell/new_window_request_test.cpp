// Which followed links are requests for a new window.
#include <gtest/gtest.h>

#include "../../../umbra/src/core/new_window_request.hpp"

namespace {

TEST(NewWindowRequest, MiddleButtonCtrlOrShiftOnALinkAsksForANewWindow) {
  struct Row {
    umbra::NavigationTrigger trigger;
    bool new_window;
  };
  const Row rows[] = {
      {{.link_clicked = true, .button = 1}, false},                // a plain click
      {{.link_clicked = true, .button = 0}, false},                // Enter on a focused link
      {{.link_clicked = true, .button = 3}, false},
      {{.link_clicked = true, .button = 2}, true},                 // middle click
      {{.link_clicked = true, .button = 1, .ctrl = true}, true},
      {{.link_clicked = true, .button = 1, .shift = true}, true},
      {{.link_clicked = true, .button = 1, .ctrl = true, .shift = true}, true},
      {{.link_clicked = true, .button = 0, .ctrl = true}, true},   // Ctrl+Enter
      {{.link_clicked = true, .button = 2, .shift = true}, true},
      // Not a link: a form sent, a script's move or a reload with keys held stays in place.
      {{.link_clicked = false, .button = 1, .ctrl = true}, false},
      {{.link_clicked = false, .button = 0, .shift = true}, false},
      {{.link_clicked = false, .button = 2}, false},
  };
  for (const Row& row : rows) {
    const auto& t = row.trigger;
    EXPECT_EQ(umbra::is_new_window_request(t), row.new_window)
        << "link " << t.link_clicked << " button " << t.button << " ctrl " << t.ctrl << " shift "
        << t.shift;
  }
}

}  // namespace
