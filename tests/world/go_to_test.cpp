// What the go-to field and --goto accept, and what each names.

#include "world/go_to.h"

#include <gtest/gtest.h>

namespace {

const std::string kForms = "expected X Y (world units), xx_yy (a region) or xx_yy I J (a block)";

TEST(GoTo, EachFormNamesItsPoint) {
  const struct {
    const char* text;
    GoToPoint point;
  } cases[] = {
      {"49408 16000", {49408, 16000}},
      {"49408,16000", {49408, 16000}},
      {" -1.5 ;  2.25 ", {-1.5, 2.25}},
      {"21_18", {49152, 16384}},  // the region's centre
      {"20_18", {16384, 16384}},
      {"21_18 130 125", {49408, 16000}},  // the block the line under the view names so
      {"21_18, 0; 255", {32768, 32640}},
      // A copied line: the block's corner, a tab, the rest of the line.
      {"49408 16000\tregion 21_18 \xC2\xB7 block 130, 125", {49408, 16000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseGoTo(c.text);
    ASSERT_TRUE(std::holds_alternative<GoToPoint>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<GoToPoint>(parsed), c.point);
  }
}

TEST(GoTo, OtherTextIsRefusedWithTheForms) {
  const struct {
    const char* text;
    std::string error;
  } cases[] = {
      {"", kForms},
      {"\t49408 16000", kForms},
      {"49408", kForms},
      {"1 2 3", kForms},
      {"1e5 2", kForms},
      {"inf 2", kForms},
      {"--1 2", kForms},
      {"1.2.3 4", kForms},
      {"21_", kForms},
      {"21_18 1", kForms},
      {"21_-1", kForms},
      {"21_18 256 0", "a block of a region is 0 to 255 each way"},
      {"21_18 1.5 2", "a block of a region is 0 to 255 each way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseGoTo(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
}

}  // namespace
