/*
 * Owns a libcurl header list so that only one object frees it: a move takes the pointer and leaves
 * null behind, and both destruction and move-assignment free the list held before that.
 */
#include "foundation/net/curl_header_list.h"

#include <curl/curl.h>

#include <utility>

CurlHeaderList::CurlHeaderList(CurlHeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
  if (this != &other) {
    // Freeing first keeps the list this object held from leaking when another one's list takes its
    // place.
    Free();
    list_ = std::exchange(other.list_, nullptr);
  }
  return *this;
}

CurlHeaderList::~CurlHeaderList() { Free(); }

bool CurlHeaderList::Append(const std::string& line) {
  // curl_slist_append returns null and leaves the old list alone when it fails.
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (grown == nullptr) return false;
  list_ = grown;
  return true;
}

void CurlHeaderList::Free() {
  curl_slist_free_all(list_);
  list_ = nullptr;
}
