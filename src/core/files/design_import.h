#pragma once
// Reading a design file into the DesignList, one record at a time.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/document.h"

namespace orv {

// Receives the progress text after every record ("%05d of %05d Objects read").
using ProgressTextSink = std::function<void(std::string_view)>;

// The callback the design-file reader calls per record: takes the header,
// lists each shape (skipping those with AM_MARK), frees anything else.
class DesignRecordSink {
 public:
  DesignRecordSink(Document& doc, ProgressTextSink progress) : doc_(doc), progress_(std::move(progress)) {}
  bool operator()(ObjectHandle h);

  uint32_t RecordsRead() const { return recordsRead_; }
  uint32_t Total() const { return total_; }

 private:
  Document& doc_;
  ProgressTextSink progress_;
  uint32_t recordsRead_ = 0;
  uint32_t total_ = 0;
};

}  // namespace orv
