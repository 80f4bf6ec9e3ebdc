#pragma once
// The client service's answers to the start-up calls (start-up parameters, version query), read with jsoncpp. Every
// member is type-checked before it is read, so a member of the wrong kind makes the answer unusable; whatever jsoncpp
// still throws (an answer nested deeper than its limit, memory running out) is caught here and gives nullopt too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct UpdaterListing {
  std::string url;         // as listed, to be put behind "baseurl"
  std::uint32_t crc32 = 0;  // 0 when missing or not hexadecimal text
};

struct VersionAnswer {
  int version = 0;
  std::string baseUrl;
  // The first entry named exactly "AutoUpdater.exe" or "autoupdater.exe"; nullopt when "files" lists none.
  std::optional<UpdaterListing> updater;
};

// "initparams"."curdate" of a "SUCCESS" answer; nullopt for anything else.
std::optional<std::string> ParseInitParamsDate(std::string_view text);

// nullopt unless the text parses, "status" is "SUCCESS" and "version" is an integer; "baseurl" must be text when
// present and "files" an array of objects when present.
std::optional<VersionAnswer> ParseVersionAnswer(std::string_view text);

// "baseurl" with one trailing '/' removed, then the listed path.
std::string UpdaterDownloadAddress(std::string_view baseUrl, std::string_view url);

}  // namespace service
