#pragma once
// Product settings: the host names, keys, links and numbers the program talks to. Each has a default that points
// at the devportal on loopback; an installation overrides any of them in "dozuvazave.ini" beside the executable,
// section "config". No host, key or link appears as a literal anywhere else in the program.

#include <string>

namespace foundation {

enum class ProductSetting {
  PortalHost,         // catalogue pages, small JSON files ("host" or "host:port", no scheme)
  ClientServiceHost,  // the signed client service
  CatalogueApiHost,   // the catalogue API ("/halvoDown/")
  QuestionHost,       // the question catalogue behind the feedback window
  ImageHost,          // software icons
  CaBundle,           // PEM file of extra trusted CAs for HTTPS (relative to the executable folder or absolute); empty: system store
  ServiceKey,         // the client service's RSA public key in its stored form (scrambled PEM text, base64)
  ProbeUrl,           // the address the main window's connectivity probe asks (HEAD)
  CustomerServiceQq,  // the customer-service QQ number shown in the feedback prompt
  FeedbackQqGroup,    // the feedback QQ group number shown on the feedback window
  FeedbackQqGroupLink,// the join link of that group (carries the group's keys)
  QuestionSiteId,     // the "siteId" of the question catalogue
  DownloadEngine,     // the download engine's program, an absolute Windows-form path
  DownloadEngineHook, // the program the engine starts with a finished download's id; empty: this program itself
  TransferStallSeconds,  // how long a package or icon transfer may receive nothing before it fails
};

// The INI key under [config] and the built-in default of a setting.
const wchar_t* ProductSettingKey(ProductSetting setting);
const wchar_t* ProductSettingDefault(ProductSetting setting);

// The setting's value: the process override if one is set, else dozuvazave.ini [config], else the default.
std::wstring GetProductSetting(ProductSetting setting);

// The CaBundle setting as a host path of an existing file (relative values are taken in the executable folder);
// empty when the setting is empty or names no file, and the callers then use the system store alone.
std::string GetCaBundleFile();

// The folder of the executable in Windows form with its trailing '\', and the settings file in it.
std::wstring GetProgramFolder();
std::wstring GetProductSettingsFile();

// Replaces a setting for this process (tests, and the command-line switches of the developer build).
void SetProductSettingOverride(ProductSetting setting, std::wstring value);
void ClearProductSettingOverrides();

}  // namespace foundation
