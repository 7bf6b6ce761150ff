#pragma once

#include <string>
#include <string_view>

#include "data/AtomicFile.h"
#include "data/WebService.h"

namespace quillmere::data {

// A reply received straight into a file of the documents folder, so that a long reply is never held
// whole. Its bytes are decoded as UTF-8 on the way (an ill-formed sequence becomes U+FFFD, as in a
// reply held in memory) and go to the temporary file of an atomic replacement, which can be read
// before Commit puts it in place of the file. Until then, and for good when Commit is not called,
// the old file stays as it was. A leading byte-order mark is kept in the file (DocumentFiles::ReadText drops
// it).
class ReplyFile final : public ReplyReceiver {
  public:
    ReplyFile(std::string_view folderName, std::string_view fileName);

    bool Receive(std::string_view bytes) override;

    // Whether no byte came.
    bool Empty() const { return empty_; }
    // The name, in the folder, of the file that holds all that was received so far (decoded), so
    // that it can be read before it takes the file's place; empty when it could not be kept.
    std::string StagedName();
    // Whether the file now holds what was received.
    bool Commit();

  private:
    explicit ReplyFile(std::string path);
    bool Write(std::string_view bytes);
    // Writes the bytes held back for a sequence that never got completed; false once nothing can be kept.
    bool Flush();

    AtomicFile::Writer writer_;
    bool usable_;
    bool empty_ = true;
    std::string pending_;  // the start of a sequence that the next bytes may complete
};

}  // namespace quillmere::data
