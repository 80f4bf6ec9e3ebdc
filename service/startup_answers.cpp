/*
 * Reads the client service's start-up and version answers from JSON text into plain values. Each
 * public parser hands its private reader to Guarded, which turns whatever jsoncpp throws into
 * nullopt. The readers parse with ParseJson, require a string "status" equal to "SUCCESS" and
 * type-check each member before reading it. ReadVersionAnswer also walks "files" with FindUpdater
 * to pick out the updater entry.
 */
#include "service/startup_answers.h"

#include <json/json.h>

#include <cstdlib>
#include <exception>
#include <memory>

namespace service {
namespace {

// Names match exactly; any other mix of case is not an updater.
constexpr const char* kUpdaterNames[] = {"AutoUpdater.exe", "autoupdater.exe"};

// jsoncpp throws (Json::Exception, or std::bad_alloc) where it gives up, for instance past its nesting limit; the
// public readers below turn that into "unusable answer".
std::optional<Json::Value> ParseJson(std::string_view text) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // Errors reported through the error text count as failure even when parse returns true.
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !errors.empty()) {
    return std::nullopt;
  }
  return root;
}

std::uint32_t ReadCrc32(const Json::Value& entry) {
  const Json::Value& crc = entry["crc32"];
  if (!crc.isString()) {
    return 0;
  }
  // strtoul reads base-16 text and stops at the first non-hex character. Text without hex digits
  // gives 0, the same as a missing value. For example, "1a2B" gives 6699.
  return static_cast<std::uint32_t>(std::strtoul(crc.asCString(), nullptr, 16));
}

bool IsSuccess(const Json::Value& root) {
  const Json::Value& status = root["status"];
  return status.isString() && status.asString() == "SUCCESS";
}

bool IsUpdaterName(const Json::Value& name) {
  if (!name.isString()) {
    return false;
  }
  for (const char* updaterName : kUpdaterNames) {
    if (name.asString() == updaterName) {
      return true;
    }
  }
  return false;
}

// False when "files" is there but not an array of objects.
bool FindUpdater(const Json::Value& files, std::optional<UpdaterListing>& updater) {
  // A missing "files" is accepted and leaves updater unset.
  if (files.isNull()) {
    return true;
  }
  if (!files.isArray()) {
    return false;
  }
  // Entries are checked only up to the first updater. A non-object entry before it makes the
  // answer unusable, while entries after it are never read.
  for (const Json::Value& entry : files) {
    if (!entry.isObject()) {
      return false;
    }
    if (IsUpdaterName(entry["name"])) {
      const Json::Value& url = entry["url"];
      // A url that is not text becomes empty instead of refusing the answer.
      updater = UpdaterListing{url.isString() ? url.asString() : std::string(), ReadCrc32(entry)};
      return true;
    }
  }
  return true;
}

std::optional<std::string> ReadInitParamsDate(std::string_view text) {
  const auto root = ParseJson(text);
  if (!root || !root->isObject() || !IsSuccess(*root)) {
    return std::nullopt;
  }
  const Json::Value& params = (*root)["initparams"];
  if (!params.isObject() || !params["curdate"].isString()) {
    return std::nullopt;
  }
  return params["curdate"].asString();
}

std::optional<VersionAnswer> ReadVersionAnswer(std::string_view text) {
  const auto root = ParseJson(text);
  if (!root || !root->isObject()) {
    return std::nullopt;
  }
  const Json::Value& version = (*root)["version"];
  const Json::Value& baseUrl = (*root)["baseurl"];
  // isInt also refuses numbers outside int's range, so asInt below reads a value that fits.
  if (!IsSuccess(*root) || !version.isInt() ||
      !(baseUrl.isNull() || baseUrl.isString())) {
    return std::nullopt;
  }
  VersionAnswer answer;
  answer.version = version.asInt();
  answer.baseUrl = baseUrl.isString() ? baseUrl.asString() : std::string();
  if (!FindUpdater((*root)["files"], answer.updater)) {
    return std::nullopt;
  }
  return answer;
}

// Runs a reader; whatever jsoncpp throws ends in nullopt, never past this module.
template <typename Reader>
auto Guarded(Reader read, std::string_view text) -> decltype(read(text)) {
  try {
    return read(text);
  } catch (const Json::Exception&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> ParseInitParamsDate(std::string_view text) { return Guarded(ReadInitParamsDate, text); }

std::optional<VersionAnswer> ParseVersionAnswer(std::string_view text) { return Guarded(ReadVersionAnswer, text); }

std::string UpdaterDownloadAddress(std::string_view baseUrl, std::string_view url) {
  // Only one trailing '/' is removed. For example, "dl/" and "/u.exe" give "dl/u.exe", while a url
  // without a leading '/' is joined with no separator.
  if (!baseUrl.empty() && baseUrl.back() == '/') {
    baseUrl.remove_suffix(1);
  }
  return std::string(baseUrl) + std::string(url);
}

}  // namespace service
