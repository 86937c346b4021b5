#pragma once
// Readable Shift-JIS fixtures: tests write their texts in UTF-8 and convert.

#include <string>
#include <string_view>

namespace volra::testing {

// The CP932 bytes of a UTF-8 text (aborts the test program on a text that
// has no CP932 form, since that is a fault in the test itself).
std::string sjis(std::string_view utf8);
// The UTF-8 form of CP932 bytes.
std::string utf8(std::string_view cp932);

}  // namespace volra::testing
