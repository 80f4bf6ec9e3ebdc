#include "foundation/config/product_settings.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

class ProductSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearProductSettingOverrides(); }
};

TEST_F(ProductSettingsTest, DefaultsPointAtTheLoopbackDevportal) {
  for (auto setting : {ProductSetting::PortalHost, ProductSetting::ClientServiceHost, ProductSetting::CatalogueApiHost,
                       ProductSetting::QuestionHost, ProductSetting::ImageHost}) {
    EXPECT_EQ(GetProductSetting(setting), L"127.0.0.1:47443") << ProductSettingKey(setting);
  }
  EXPECT_EQ(GetProductSetting(ProductSetting::CaBundle), L"devportal-ca.pem");
  // The stored key form: 273 bytes (PEM text and NUL) in base64 without padding.
  EXPECT_EQ(GetProductSetting(ProductSetting::ServiceKey).size(), 364u);
}

TEST_F(ProductSettingsTest, OverrideWinsUntilCleared) {
  SetProductSettingOverride(ProductSetting::CatalogueApiHost, L"127.0.0.1:5000");
  EXPECT_EQ(GetProductSetting(ProductSetting::CatalogueApiHost), L"127.0.0.1:5000");
  EXPECT_EQ(GetProductSetting(ProductSetting::PortalHost), L"127.0.0.1:47443");
  ClearProductSettingOverrides();
  EXPECT_EQ(GetProductSetting(ProductSetting::CatalogueApiHost), L"127.0.0.1:47443");
}

}  // namespace
}  // namespace foundation
