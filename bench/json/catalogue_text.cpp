/*
 * Generates the benchmark's JSON catalogue text. MakeCatalogueText writes the envelope and calls
 * AppendRecord for each record, passing one generator state through every call to draw names,
 * numbers and flags. The state starts from a fixed seed on each call, so equal record counts
 * always give identical text.
 */
#include "bench/json/catalogue_text.h"

#include <cstdint>
#include <string>

namespace bench {
namespace {

const char* const kNames[] = {"微信", "腾讯会议", "钉钉", "网易云音乐", "搜狗输入法", "迅雷", "百度网盘", "酷狗音乐",
                              "爱奇艺", "金山文档", "火绒安全", "有道词典", "WPS Office", "Visual Studio Code"};
const char* const kPublishers[] = {"深圳市腾讯计算机系统有限公司", "阿里巴巴（中国）网络技术有限公司",
                                   "北京金山办公软件股份有限公司", "Microsoft Corporation"};
const char* const kCategories[] = {"聊天工具", "办公软件", "影音播放", "输入法", "下载工具", "安全杀毒"};
const char* const kSentences[] = {"一款免费的跨平台即时通讯软件，支持文字、语音和视频通话。",
                                  "界面简洁，启动速度快，占用资源少。",
                                  "支持多设备同步，文件传输稳定可靠。",
                                  "提供丰富的插件与主题，满足不同用户的需求。"};

template <std::size_t N>
const char* Pick(const char* const (&items)[N], std::uint32_t seed) {
  // The remainder of the seed chooses the entry, so any seed gives a valid index.
  return items[seed % N];
}

// A small linear congruential generator keeps the text the same from run to run.
std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // The shift drops the low bits, which cycle with short periods in a linear congruential
  // generator.
  return state >> 8;
}

void AppendRecord(std::string& out, int index, std::uint32_t& state) {
  const std::string id = std::to_string(100000 + index);
  // Every Next call advances the shared state, so adding, removing or reordering a draw changes
  // every later record.
  const std::string version =
      std::to_string(Next(state) % 20) + "." + std::to_string(Next(state) % 10) + "." + std::to_string(Next(state) % 100) +
      "." + std::to_string(Next(state) % 10000);
  out += "{\"softid\":" + id;
  out += ",\"name\":\"" + std::string(Pick(kNames, Next(state))) + "\"";
  out += ",\"version\":\"" + version + "\"";
  out += ",\"size\":" + std::to_string(1000000 + Next(state) % 300000000);
  out += ",\"score\":" + std::to_string(Next(state) % 5) + "." + std::to_string(Next(state) % 10);
  // Only every third record (0, 3, 6…) has a publisher, and only those records use a draw for it.
  if (index % 3 == 0) out += ",\"publisher\":\"" + std::string(Pick(kPublishers, Next(state))) + "\"";
  out += ",\"category\":\"" + std::string(Pick(kCategories, Next(state))) + "\"";
  out += ",\"brief\":\"" + std::string(Pick(kSentences, Next(state))) + "\"";
  // Slashes are written as \/, a legal JSON escape, so parsers must decode them.
  out += ",\"url\":\"https:\\/\\/dl.example.cn\\/soft\\/" + id + "\\/setup_" + version + ".exe\"";
  out += ",\"free\":" + std::string(Next(state) % 2 != 0 ? "true" : "false");
  out += ",\"tags\":[\"" + std::string(Pick(kCategories, Next(state))) + "\",\"" +
         std::string(Pick(kCategories, Next(state))) + "\",\"x64\"]";
  out += ",\"shots\":[{\"w\":1280,\"h\":720,\"src\":\"https:\\/\\/img.example.cn\\/" + id + ".jpg\"}]";
  out += ",\"update\":\"2024-0" + std::to_string(1 + Next(state) % 9) + "-1" + std::to_string(Next(state) % 10) +
         "\",\"parent\":null}";
}

}  // namespace

std::string MakeCatalogueText(int records) {
  // With 0 records the list is empty and total is 0; the default of 2500 is what InputIsSound
  // expects.
  std::string out = "{\"code\":0,\"msg\":\"成功\",\"data\":{\"total\":" + std::to_string(records) + ",\"softList\":[";
  std::uint32_t state = 12345;
  for (int i = 0; i < records; ++i) {
    // A comma goes before every record except the first, so no trailing comma is written.
    if (i != 0) out += ',';
    AppendRecord(out, i, state);
  }
  out += "]}}";
  return out;
}

}  // namespace bench
