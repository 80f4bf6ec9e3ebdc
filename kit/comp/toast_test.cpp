/*
 * Exercises Toast on the kit's test clock: the text it shows, where it sits over its owner, and
 * that it closes once its duration is up or when its close button is clicked. ToastTest registers
 * the skin Toast loads, and a ScopedTestClock stands in for time, so each test advances the clock
 * and then settles instead of waiting.
 */
#include "kit/comp/toast.h"

#include <gtest/gtest.h>

#include <chrono>

#include "kit/comp/comp_test_support.h"
#include "kit/nbase/clock.h"
#include "kit/ui/label.h"
#include "kit/windows/test_driver.h"

namespace nim_comp {
namespace {

using namespace std::chrono_literals;

// It holds the two controls InitWindow looks up by name: "content" for the text and "close_btn"
// for the click.
constexpr char kToastSkin[] = R"(<Window size="200,60"><HBox bkcolor="white">
    <Label name="content" width="stretch" height="stretch" singleline="false"/>
    <Button name="close_btn" width="16" height="16"/>
  </HBox></Window>)";

class ToastTest : public CompTest {
 protected:
  void SetUp() override {
    CompTest::SetUp();
    // The key joins Toast's skin folder and skin file, so ShowToast finds this skin.
    skin_files_[L"toast/toast.xml"] = kToastSkin;
  }
  // A closed toast's handle no longer maps to a window, so a null lookup means it has closed.
  static bool Alive(HWND hwnd) { return ui::WindowImplBase::FromHandle(hwnd) != nullptr; }

  nbase::ScopedTestClock clock_;
};

TEST_F(ToastTest, ShowsItsCjkTextCentredOverTheOwner) {
  HWND owner = OpenOwner({100, 100, 700, 500});
  HWND toast = Toast::ShowToast(L"下载完成\n已保存到桌面", 3000, owner);
  ASSERT_NE(toast, nullptr);
  auto* window = ui::WindowImplBase::FromHandle(toast);
  kit::test::Driver driver(window);
  driver.Settle();
  auto* content = driver.Find<ui::Label>(L"content");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->GetText(), L"下载完成\n已保存到桌面");
  EXPECT_TRUE(window->IsWindowVisible());
  ui::UiRect over = ui::WindowImplBase::FromHandle(owner)->GetWindowRect();
  ui::UiRect rect = window->GetWindowRect();
  // A tolerance of 1 allows for integer halving; an owner spanning 100 to 700 has its centre at
  // 400.
  EXPECT_NEAR((rect.left + rect.right) / 2, (over.left + over.right) / 2, 1);
  EXPECT_NEAR((rect.top + rect.bottom) / 2, (over.top + over.bottom) / 2, 1);
  window->Close();
  Settle();
}

TEST_F(ToastTest, ClosesAfterItsDurationOnTheKitClockNotBefore) {
  struct Case {
    const char* what;
    int duration_ms;
    std::chrono::milliseconds first, second;
  };
  // The first step stops 1 ms short of the duration and the second reaches it, for example 2999 ms
  // then 1 ms makes 3000 ms.
  const Case cases[] = {
      {"three seconds", 3000, 2999ms, 1ms},
      {"half a second", 500, 499ms, 1ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND toast = Toast::ShowToast(L"已复制", c.duration_ms, nullptr);
    ASSERT_NE(toast, nullptr);
    Settle();
    clock_.Advance(c.first);
    Settle();
    EXPECT_TRUE(Alive(toast)) << "closed early";
    clock_.Advance(c.second);
    Settle();
    EXPECT_FALSE(Alive(toast)) << "still open when its time was up";
  }
}

TEST_F(ToastTest, CloseButtonClosesItEarly) {
  HWND toast = Toast::ShowToast(L"提示", 3000, nullptr);
  ASSERT_NE(toast, nullptr);
  kit::test::Driver driver(ui::WindowImplBase::FromHandle(toast));
  driver.Settle();
  // The toast closes well before its 3000 ms are up, because the clock is never advanced here.
  driver.Click(L"close_btn");
  Settle();
  EXPECT_FALSE(Alive(toast));
}

}  // namespace
}  // namespace nim_comp
