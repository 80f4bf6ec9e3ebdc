#pragma once
// The fixture of the kit's tests on real GTK windows (run under Xvfb, no window manager: positions are exact): GTK
// starts once per program, and each test gets the kit's state, Pango measuring, a UI loop and the GTK host.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>

#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/real_driver.h"
#include "kit/windows/test_skin_form.h"

namespace ui {

class GtkKitTest : public KitUiTest {
 protected:
  // GDK here is built without XTest: its simulated presses and keys are core X events, which it reads only in core
  // mode, the mode the real driver starts GTK in.
  static void SetUpTestSuite() { display_ok_ = kit::test::RealDisplay::StartGtk(); }
  // Derived fixtures return at once when this failed (HasFatalFailure()).
  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display";
    KitUiTest::SetUp();
    GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
  }
  void TearDown() override {
    loop_.reset();
    kit::SetWindowHostFactory(nullptr);
    KitUiTest::TearDown();
  }

  static inline bool display_ok_ = false;
  std::unique_ptr<nbase::MessageLoop> loop_;
};

}  // namespace ui
