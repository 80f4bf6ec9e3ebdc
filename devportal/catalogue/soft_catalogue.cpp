#include "devportal/catalogue/soft_catalogue.h"

#include <jsoncpp/json/reader.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace devportal {
namespace {

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

std::vector<std::string> Words(const std::string& keyword) {
  std::vector<std::string> words;
  std::istringstream in(AsciiLower(keyword));
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The texts a search looks in, lower-cased and joined by a line break so no word spans two of them.
std::string SearchableText(const Json::Value& record) {
  std::string text = record["name"].asString();
  text.append("\n").append(record["filename"].asString());
  for (const Json::Value& name : record["displayNames"]) text.append("\n").append(name.asString());
  return AsciiLower(text);
}

constexpr const char* kOptionalTexts[] = {"version", "logo", "shortcomment", "mainFilename", "filename", "downurl"};
constexpr const char* kOptionalNumbers[] = {"versionid", "status"};

// A record is taken only when every member it has is of its kind, so that searching and answering never meet a
// value jsoncpp refuses to read as text (it throws for an array or an object).
bool IsRecord(const Json::Value& record) {
  if (!record.isObject() || !record["softid"].isInt() || !record["name"].isString()) return false;
  for (const char* key : kOptionalTexts) {
    if (record.isMember(key) && !record[key].isString()) return false;
  }
  for (const char* key : kOptionalNumbers) {
    if (record.isMember(key) && !record[key].isInt()) return false;
  }
  const Json::Value& names = record["displayNames"];
  return names.isArray() && std::all_of(names.begin(), names.end(), [](const Json::Value& name) {
           return name.isString();
         });
}

// The file's root, or null with the reason in `errors`; jsoncpp's exceptions (nesting too deep) count as failures.
Json::Value ReadRoot(std::istream& in, std::string& errors) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  try {
    if (Json::parseFromStream(builder, in, &root, &errors)) return root;
  } catch (const Json::Exception& error) {
    errors = error.what();
  }
  return Json::Value();
}

}  // namespace

SoftCatalogue SoftCatalogue::Load(const std::filesystem::path& file) {
  SoftCatalogue catalogue;
  std::ifstream in(file, std::ios::binary);
  std::string errors = "cannot open it";
  const Json::Value root = in ? ReadRoot(in, errors) : Json::Value();
  if (!root.isObject() || !root["softwares"].isArray()) {
    std::fprintf(stderr, "devportal: the catalogue %s did not load: %s\n", file.c_str(), errors.c_str());
    return catalogue;
  }
  for (const Json::Value& record : root["softwares"]) {
    if (IsRecord(record)) catalogue.records_.push_back(record);
  }
  return catalogue;
}

std::vector<const Json::Value*> SoftCatalogue::Search(const std::string& keyword) const {
  std::vector<const Json::Value*> hits;
  const std::vector<std::string> words = Words(keyword);
  if (words.empty()) return hits;
  for (const Json::Value& record : records_) {
    const std::string text = SearchableText(record);
    const bool all = std::all_of(words.begin(), words.end(),
                                 [&](const std::string& word) { return text.find(word) != std::string::npos; });
    if (all) hits.push_back(&record);
  }
  return hits;
}

const Json::Value* SoftCatalogue::FindByDisplayName(const std::string& displayName) const {
  for (const Json::Value& record : records_) {
    for (const Json::Value& name : record["displayNames"]) {
      if (name.asString() == displayName) return &record;
    }
  }
  return nullptr;
}

std::string RecordText(const Json::Value& record, const char* key, const std::string& host) {
  const Json::Value& value = record[key];
  if (!value.isString()) return std::string();
  std::string text = value.asString();
  const std::string marker = "{host}";
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + host.size())) {
    text.replace(at, marker.size(), host);
  }
  return text;
}

}  // namespace devportal
