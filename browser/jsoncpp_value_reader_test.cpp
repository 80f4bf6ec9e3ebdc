/*
 * Checks that ReadWithJsoncpp keeps to its depth limit for both arrays and objects, including a
 * hundred thousand unclosed brackets that make jsoncpp throw, and that text jsoncpp refuses gives
 * null.
 */
#include "browser/jsoncpp_value_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nested(3) is "[[[1]]]": depth brackets on each side of inner.
std::string Nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// NestedObjects(2) is {"a":{"a":1}}, with one object of key a per level.
std::string NestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(static_cast<size_t>(depth), '}');
}

// Nesting past the limit makes jsoncpp throw: the reader gives no value instead, whatever the depth.
TEST(ReadWithJsoncpp, NestingPastTheLimitGivesNoValueAndNothingEscapes) {
  struct Row {
    std::string text;
    int maxDepth;
    bool read;
  };
  // Each row pairs a text with a limit and says whether a value should come back; nesting exactly
  // at the limit reads, and one level more does not.
  const Row rows[] = {
      {Nested(5), 5, true},
      {Nested(6), 5, false},
      {NestedObjects(5), 5, true},
      {NestedObjects(6), 5, false},
      {Nested(200), 200, true},
      {Nested(201), 200, false},
      {Nested(1001), 200, false},
      {std::string(100000, '['), 200, false},
      {std::string(100000, '['), 1000, false},
  };
  for (const Row& row : rows) {
    const bool read = ReadWithJsoncpp(row.text, row.maxDepth) != nullptr;
    EXPECT_EQ(read, row.read) << row.text.size() << " characters, limit " << row.maxDepth;
  }
}

TEST(ReadWithJsoncpp, TextJsoncppRefusesGivesNoValue) {
  for (const std::string text : {"", "[1,]", "{\"a\"}", "[1] 2", "tru"}) {
    EXPECT_EQ(ReadWithJsoncpp(text, 200), nullptr) << text;
  }
}

}  // namespace
