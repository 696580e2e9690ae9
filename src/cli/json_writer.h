#pragma once
// A small streaming JSON writer for the --json outputs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::cli {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view k);
  JsonWriter& String(std::string_view s);
  JsonWriter& Number(double v);
  JsonWriter& Int(int64_t v);
  JsonWriter& Bool(bool v);
  JsonWriter& Null();
  const std::string& Text() const { return out_; }

 private:
  void BeforeValue();
  std::string out_;
  // Per open container: whether a value was written (a comma comes next).
  std::vector<bool> hasValue_;
  bool afterKey_ = false;
};

std::string JsonEscape(std::string_view s);

}  // namespace orv::cli
