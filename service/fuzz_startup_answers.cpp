// Feeds arbitrary texts to the readers of the start-up answers: whatever the service sends, they answer with a
// value or nothing, never a jsoncpp exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/startup_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  service::ParseInitParamsDate(text);
  if (const auto answer = service::ParseVersionAnswer(text); answer && answer->updater) {
    service::UpdaterDownloadAddress(answer->baseUrl, answer->updater->url);
  }
  return 0;
}
