// The address bar's back and forward buttons follow the selected page's history at every pass of the
// tool bar's rules, not only when the page navigates.

#include "page_fixture.h"

#include "desktop/shell/frame/TelephonyCommands.h"

namespace page_test {
namespace {

TEST_F(pages, back_and_forward_follow_the_pages_history_through_the_rules)
{
    PageView* view = open(site->base() + "?actiontype=MainWeb");
    navigate(view, [&] { view->LoadURL(site->base() + "?actiontype=MainWeb&second=1"); });
    QWidget* back = frame()->Control(355);
    QWidget* forward = frame()->Control(356);
    frame()->Telephony()->ApplyStates();  // as after a state change or a key in the number edit
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    navigate(view, [&] { view->GoBack(); });
    frame()->Telephony()->ApplyStates();
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
}

}  // namespace
}  // namespace page_test
