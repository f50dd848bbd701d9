// Every input a fuzz run has found a fault with is kept in fuzz/regressions/<target>/ and
// replayed here through the target's own code, so the fault stays mended in the release build
// and under the sanitizers.
#include "fuzz/inputs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::vector<fs::path> KeptInputs(const char *target)
{
    const char *source = std::getenv("TOLV_SOURCE_DIR");
    std::vector<fs::path> inputs;
    if (source == nullptr)
        return inputs;
    const fs::path dir = fs::path(source) / "fuzz" / "regressions" / target;
    if (!fs::is_directory(dir))
        return inputs;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            inputs.push_back(entry.path());
    return inputs;
}

std::vector<uint8_t> ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, KeptInputsRunCleanly)
{
    ASSERT_NE(std::getenv("TOLV_SOURCE_DIR"), nullptr);
    const struct
    {
        const char *target;
        int (*run)(const uint8_t *, size_t);
    } targets[] = {
        {"load_module", FuzzLoadModule},
        {"note_grid",   FuzzNoteGrid  },
    };
    for (const auto &t : targets)
        for (const fs::path &input : KeptInputs(t.target))
        {
            SCOPED_TRACE(input.string());
            const std::vector<uint8_t> bytes = ReadAll(input);
            EXPECT_EQ(t.run(bytes.data(), bytes.size()), 0);
        }
}

}  // namespace
