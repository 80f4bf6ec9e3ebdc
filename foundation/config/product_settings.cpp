/*
 * Resolves each product setting in three layers: an in-process override map guarded by a mutex,
 * then the [config] section of the settings file in the executable's folder, then the built-in
 * default. A fixed table supplies both the INI key and that default. Overrides are looked up under
 * the lock, and the lock is released before the INI file is read. GetCaBundleFile turns the
 * CaBundle value into the host path of an existing file, or empty.
 */
#include "foundation/config/product_settings.h"

#include <array>
#include <map>
#include <mutex>

#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/ini/profile.h"
#include "platform/text/text.h"

namespace foundation {
namespace {

struct SettingInfo {
  ProductSetting setting;
  const wchar_t* key;
  const wchar_t* value;
};

// Every default points at the devportal on loopback. The service key is the devportal's test public key in the
// stored form (scrambled PEM with its NUL, base64): the devportal signs its replies with the matching private key.
constexpr std::array kSettings{
    SettingInfo{ProductSetting::PortalHost, L"PortalHost", L"127.0.0.1:47443"},
    SettingInfo{ProductSetting::ClientServiceHost, L"ClientServiceHost", L"127.0.0.1:47443"},
    SettingInfo{ProductSetting::CatalogueApiHost, L"CatalogueApiHost", L"127.0.0.1:47443"},
    SettingInfo{ProductSetting::QuestionHost, L"QuestionHost", L"127.0.0.1:47443"},
    SettingInfo{ProductSetting::ImageHost, L"ImageHost", L"127.0.0.1:47443"},
    SettingInfo{ProductSetting::CaBundle, L"CaBundle", L"devportal-ca.pem"},
    SettingInfo{ProductSetting::ServiceKey, L"ServiceKey",
                L"LS0tLS3bq4trG/36qts7a8v9S6tqLS0tLS1fK2uLmSvr/IvLyuiLymvZzLvqq9vr6qrr67yLG+u7y9tp6kvbierLnLx6vHx5qhlserx8OTvLe5pNmmhr6PqMqV9qTavrrOiJWezsW1jL+lt7nMmoiknKazvJKymMOUlsfHvYWEtaiuhJ+BnJyWxNqtucaEtLi9mpqpu8Wdx6e1loX1iYe3u7masNyPgNuvpN2Yr4jHl8u3lqqdrKm/qbyNmYfMyL+tj6OTl4a6mZzEsNiin8vJtYmmmsaDupWKp5yHpfi4zcDewpuGnLuStJyuy4S9uIa7vr6uvbXy0tLS0tqxu7/fqq2ztry/1Lq2otLS0tLV//"},
    SettingInfo{ProductSetting::ProbeUrl, L"ProbeUrl", L"https://127.0.0.1:47443/"},
    SettingInfo{ProductSetting::CustomerServiceQq, L"CustomerServiceQq", L"800000000"},
    SettingInfo{ProductSetting::FeedbackQqGroup, L"FeedbackQqGroup", L"100000000"},
    SettingInfo{ProductSetting::FeedbackQqGroupLink, L"FeedbackQqGroupLink",
                L"https://127.0.0.1:47443/qqgroup/join?group=100000000"},
    SettingInfo{ProductSetting::QuestionSiteId, L"QuestionSiteId", L"592398"},
    SettingInfo{ProductSetting::DownloadEngine, L"DownloadEngine", L"Z:\\usr\\bin\\aria2c"},
    SettingInfo{ProductSetting::DownloadEngineHook, L"DownloadEngineHook", L""},
    SettingInfo{ProductSetting::TransferStallSeconds, L"TransferStallSeconds", L"60"},
};

// A linear search of the table; an enumerator missing from it would get the first entry's key and
// default.
const SettingInfo& InfoOf(ProductSetting setting) {
  for (const auto& info : kSettings) {
    if (info.setting == setting) {
      return info;
    }
  }
  return kSettings.front();  // unreachable for a valid enumerator
}

struct Overrides {
  std::mutex lock;
  std::map<ProductSetting, std::wstring> values;
};

// A function-local static, so the map and its mutex exist on first use whatever the order of
// static initialisation.
Overrides& TheOverrides() {
  static Overrides overrides;
  return overrides;
}

constexpr const wchar_t* kSettingsFileName = L"dozuvazave.ini";
constexpr const wchar_t* kSettingsSection = L"config";
// The buffer size handed to the INI reader for one value.
constexpr std::uint32_t kValueBuffer = 4096;

bool IsAbsolutePath(std::wstring_view path) {
  // A drive letter followed by a colon and a separator, as in "C:\x", counts as absolute, as does
  // a leading slash or backslash; "C:x" does not.
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  return drive || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

}  // namespace

std::wstring GetProgramFolder() {
  std::wstring path = platform::fs::GetModuleFileName();
  // Keeps everything up to and including the last backslash, so "C:\prog\a.exe" gives "C:\prog\".
  // A path with no backslash gives an empty folder, since npos + 1 wraps to 0.
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring GetProductSettingsFile() { return GetProgramFolder() + kSettingsFileName; }

std::string GetCaBundleFile() {
  const std::wstring value = GetProductSetting(ProductSetting::CaBundle);
  if (value.empty()) {
    return {};
  }
  std::wstring path;
  // A leading '/' is taken as a host path and converted; other values are kept when absolute and
  // otherwise joined to the program folder.
  if (value[0] == L'/') {  // a host path
    path = platform::fs::FromHostPath(platform::text::WideToUtf8(value));
  } else {
    path = IsAbsolutePath(value) ? value : GetProgramFolder() + value;
  }
  // A missing file or a folder yields empty, as does a path ToHostPath cannot convert.
  if (!platform::fs::PathFileExists(path) || platform::fs::IsDirectory(path)) {
    return {};
  }
  return platform::fs::ToHostPath(path).value_or(std::string());
}

const wchar_t* ProductSettingKey(ProductSetting setting) { return InfoOf(setting).key; }

const wchar_t* ProductSettingDefault(ProductSetting setting) { return InfoOf(setting).value; }

std::wstring GetProductSetting(ProductSetting setting) {
  {
    auto& overrides = TheOverrides();
    std::lock_guard guard(overrides.lock);
    if (auto it = overrides.values.find(setting); it != overrides.values.end()) {
      return it->second;
    }
  }
  return platform::ini::GetPrivateProfileString(kSettingsSection, ProductSettingKey(setting),
                                                ProductSettingDefault(setting), kValueBuffer, GetProductSettingsFile());
}

void SetProductSettingOverride(ProductSetting setting, std::wstring value) {
  auto& overrides = TheOverrides();
  std::lock_guard guard(overrides.lock);
  overrides.values[setting] = std::move(value);
}

void ClearProductSettingOverrides() {
  auto& overrides = TheOverrides();
  std::lock_guard guard(overrides.lock);
  overrides.values.clear();
}

}  // namespace foundation
