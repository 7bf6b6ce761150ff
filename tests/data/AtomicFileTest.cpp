#include "data/AtomicFile.h"

#include "tests/support/SideBySide.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillmere::data {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::TempFolder;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Eight writers replace four files of one folder again and again. Each replacement first clears the
// folder of leftovers, so each one runs beside the others' temporary files: every replacement must
// succeed, and the folder must end with the four whole files and nothing else.
TEST(AtomicFileTest, ManyWritersInOneFolderAllSucceed) {
    const TempFolder temp;
    const fs::path folder = temp.Path() / "shared";
    fs::create_directories(folder);
    constexpr int Writers = 8;
    constexpr int Rounds = 100;
    constexpr int Files = 4;
    const auto textOf = [](int writer, int round) {
        return "writer " + std::to_string(writer) + " round " + std::to_string(round) + "\n" +
               std::string(4096, static_cast<char>('a' + writer)) + "\nend\n";
    };

    testing::SideBySide writers;
    for (int writer = 0; writer < Writers; ++writer) {
        writers.Start([&, writer] {
            int failures = 0;
            for (int round = 0; round < Rounds; ++round) {
                const fs::path file = folder / ("list-" + std::to_string((writer + round) % Files) + ".txt");
                if (!AtomicFile::Replace(file.string(), textOf(writer, round))) ++failures;
            }
            return failures;
        });
    }
    const std::vector<int> failures = writers.Run();
    EXPECT_EQ(failures, std::vector<int>(Writers, 0));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"list-0.txt", "list-1.txt", "list-2.txt", "list-3.txt"}));
    for (const std::string& name : names) {
        // Whole: exactly the text of one writer's round.
        const std::string text = ReadWhole(folder / name);
        int writer = -1, round = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "writer %d round %d", &writer, &round), 2) << name;
        EXPECT_EQ(text, textOf(writer, round)) << name;
    }
}

}  // namespace
}  // namespace quillmere::data
