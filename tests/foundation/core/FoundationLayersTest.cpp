#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The "#include" lines of every source and header in one foundation folder that name one of the
// given folders: "<file>: <line>".
std::vector<std::string> IncludesNaming(const char* folder, const std::vector<std::string>& forbidden)
{
    const std::string root = std::string(ORVIK2_TEST_DATA "/../../foundation/") + folder;
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((root + "\\*").c_str(), &entry);
    EXPECT_NE(search, INVALID_HANDLE_VALUE) << root;
    if (search == INVALID_HANDLE_VALUE)
        return found;
    int files = 0;
    do {
        const std::string name = entry.cFileName;
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        if (extension != ".cpp" && extension != ".h" && extension != ".inl")
            continue;
        files++;
        std::ifstream in(root + "\\" + name);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("#include", 0) != 0)
                continue;
            for (const std::string& other : forbidden) {
                if (line.find("\"foundation/" + other + "/") != std::string::npos)
                    found.push_back(name + ": " + line);
            }
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    EXPECT_GT(files, 0) << root;
    return found;
}

} // namespace

// Inside the foundation core < value < imaging < ui: a lower folder never includes a higher one.
// Definitions that need a higher type live in the higher folder.
TEST(FoundationLayers, NoFolderIncludesAHigherOne)
{
    struct Row {
        const char* folder;
        std::vector<std::string> higher;
    } rows[] = {
        {"core", {"value", "imaging", "ui"}},
        {"value", {"imaging", "ui"}},
        {"imaging", {"ui"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(IncludesNaming(row.folder, row.higher), std::vector<std::string>());
    }
    // The scan does see includes: imaging builds on core.
    EXPECT_FALSE(IncludesNaming("imaging", {"core"}).empty());
}
