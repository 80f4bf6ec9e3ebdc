#pragma once
// One request to a devportal over TLS (trusting its test CA) for the devportal's own tests, through libcurl, as
// the program's transfers go: the status, the answer's header lines and its body, whatever the status.

#include <string>
#include <vector>

namespace devportal {

struct FetchedAnswer {
  long status = 0;  // 0: no answer (the transfer failed)
  std::vector<std::string> headerLines;  // "Name: value", without the line break
  std::string body;

  // The value of the first header of this name (compared without case), or "" when there is none.
  std::string Header(const std::string& name) const;
  // How many headers of this name came.
  int HeaderCount(const std::string& name) const;
};

// `method` "GET" or "HEAD"; `headers` as "Name: value".
FetchedAnswer Fetch(const std::string& url, const std::vector<std::string>& headers = {},
                    const std::string& method = "GET");

}  // namespace devportal
