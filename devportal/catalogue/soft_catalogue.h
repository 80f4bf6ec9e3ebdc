#pragma once
// The devportal's software catalogue: records read from a JSON file ({"softwares": [record, ...]}). A record holds
// the members the catalogue answers with ("softid", "name", "version", "versionid", "status", "logo",
// "shortcomment", "mainFilename", "filename", "downurl"; any may be missing) and "displayNames", the registry display
// names that identify the program. "{host}" in a text stands for the host the request was sent to.

#include <jsoncpp/json/value.h>

#include <filesystem>
#include <string>
#include <vector>

namespace devportal {

class SoftCatalogue {
 public:
  // An empty catalogue (with the reason on stderr) when the file is missing or malformed.
  static SoftCatalogue Load(const std::filesystem::path& file);

  // Records whose name, file name or display names contain every blank-separated word of the keyword (ASCII
  // letters compared without case), in catalogue order. An empty keyword finds nothing.
  std::vector<const Json::Value*> Search(const std::string& keyword) const;
  // The record with this exact display name, or none.
  const Json::Value* FindByDisplayName(const std::string& displayName) const;

  std::size_t Size() const { return records_.size(); }

 private:
  std::vector<Json::Value> records_;
};

// The record's text member with "{host}" replaced; empty when the member is missing or not a text.
std::string RecordText(const Json::Value& record, const char* key, const std::string& host);

}  // namespace devportal
