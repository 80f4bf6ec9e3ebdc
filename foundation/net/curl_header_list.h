#pragma once
// Owns a libcurl string list of request header lines ("Name: value").

#include <string>

struct curl_slist;

class CurlHeaderList {
 public:
  CurlHeaderList() = default;
  CurlHeaderList(const CurlHeaderList&) = delete;
  CurlHeaderList& operator=(const CurlHeaderList&) = delete;
  CurlHeaderList(CurlHeaderList&& other) noexcept;
  CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;
  ~CurlHeaderList();

  // False when the line could not be stored (out of memory); the list is then unchanged.
  bool Append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  void Free();

  curl_slist* list_ = nullptr;
};
