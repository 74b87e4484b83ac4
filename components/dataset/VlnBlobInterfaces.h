// What the engine data set adds to blob fields beyond the data-set base:
// linking a blob to a file, and writing the content code into a blob's
// header word.  The picture provider finds these on a data set and on a
// blob stream by their types, so it also works with data sets that have
// neither.
#pragma once

#include <cstdint>
#include <string>

#include "components/base/Fields.h"

class IVlnLinkedBlobs {
 public:
  virtual ~IVlnLinkedBlobs() = default;
  // The file a blob field is linked to; empty for embedded content.
  virtual std::string GetLinkedBlobFileName(TField& field) = 0;
  virtual void LinkBlobFile(TField& field, const std::string& fileName) = 0;
  // The folder of the database; files below it can be linked.
  virtual std::string DatabaseFolder() = 0;
};

// A blob write stream that carries the content code into the blob's header
// word.
class IVlnContentCodedStream {
 public:
  virtual ~IVlnContentCodedStream() = default;
  virtual void SetContentCode(uint8_t code, uint8_t embedded) = 0;
};
