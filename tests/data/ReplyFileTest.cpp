#include "data/ReplyFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/DocumentFiles.h"
#include "data/Utf8Text.h"
#include "tests/support/TempFolder.h"

namespace quillmere::data {
namespace {

using quillmere::testing::TempFolder;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A reply cut into pieces anywhere, even inside a character, lands in the file as the whole reply
// decoded at once would.
TEST(ReplyFileTest, PiecesCutAnywhereDecodeAsTheWholeReply) {
    const TempFolder folder;
    const std::string replies[] = {
        "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80 \xE6\x97\xA5",  // a mark, 2, 4 and 3 bytes
        "A\x80"
        "B\xE2\x82"
        "C\xFF"
        "D\xE0\x80\x80"
        "E\xF0\x9F\x98",  // ill-formed sequences
    };
    for (const std::string& reply : replies) {
        for (std::size_t pieceLength = 1; pieceLength <= 5; ++pieceLength) {
            SCOPED_TRACE(pieceLength);
            ReplyFile file("lists", "reply.txt");
            for (std::size_t at = 0; at < reply.size(); at += pieceLength) {
                ASSERT_TRUE(file.Receive(std::string_view(reply).substr(at, pieceLength)));
            }
            EXPECT_FALSE(file.Empty());
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(FileBytes(DocumentFiles::PathOf("lists", "reply.txt")), Utf8Text::Sanitize(reply));
        }
    }
}

TEST(ReplyFileTest, TheOldFileStaysUntilCommitAndWhenTheFileCannotBeWritten) {
    const TempFolder folder;
    DocumentFiles::WriteText("lists", "reply.txt", "old");
    {
        ReplyFile file("lists", "reply.txt");
        EXPECT_TRUE(file.Empty());
        ASSERT_TRUE(file.Receive("new"));
        EXPECT_EQ(DocumentFiles::ReadText("lists", "reply.txt"), "old");
    }  // never committed
    EXPECT_EQ(DocumentFiles::ReadText("lists", "reply.txt"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DocumentFiles::GetFolder("lists")),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left

    // The list folder is a file: nothing can be written into it.
    std::filesystem::remove_all(folder.DocumentsFolder() / "lists");
    std::ofstream(folder.DocumentsFolder() / "lists") << "not a folder";
    ReplyFile blocked("lists", "reply.txt");
    EXPECT_FALSE(blocked.Receive("new"));
    EXPECT_FALSE(blocked.Commit());
}

}  // namespace
}  // namespace quillmere::data
