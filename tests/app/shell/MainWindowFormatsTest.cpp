/*
 * Checks how the main window finds the loader or saver for a path, either by list position or by
 * the path's extension, and how adding formats numbers the two lists. No window is created: the
 * fixture registers hdi and ov2 as positions 0 and 1, and the tests add further formats behind
 * them through AddFormat, where either side may be null.
 */
#include <gtest/gtest.h>

#include "app/document/FileImageAccess.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/Ov2Image.h"
#include "app/shell/MainWindow.h"

namespace {

class ListLoader : public FileImageLoader {
public:
    explicit ListLoader(const char* list) : list(list) {}
    KRString GetExtension() override { return KRString(list); }
    const char* list;
};

class ListSaver : public FileImageSaver {
public:
    explicit ListSaver(const char* list) : list(list) {}
    KRString GetExtension() override { return KRString(list); }
    const char* list;
};

// The lists as start-up leaves them (hdi, ov2) plus plug-in formats; the test owns the objects.
class FormatListTest : public testing::Test {
protected:
    void SetUp() override
    {
        main.AddFormat(&hdiLoader, &hdiSaver);
        main.AddFormat(&ov2Loader, &ov2Saver);
    }
    void TearDown() override
    {
        // The formats are destroyed before main, which is declared first, so the lists must let go
        // of them here.
        main.loaders.RemoveAll();
        main.savers.RemoveAll();
    }

    MainWindow main;
    HdiImageLoader hdiLoader;
    HdiImageSaver hdiSaver;
    Ov2ImageLoader ov2Loader;
    Ov2ImageSaver ov2Saver;
};

} // namespace

TEST_F(FormatListTest, FindsByPositionOrByExtension)
{
    struct Row {
        const char* path;
        // With -1 the extension decides. Any other value is a position, and one outside the list
        // finds nothing: 2 gives null here although ov2 is registered.
        int index;
        FileImageLoader* loader;
        FileImageSaver* saver;
    };
    const Row rows[] = {
        {"C:\\x\\a.OV2", -1, &ov2Loader, &ov2Saver},
        {"C:\\x\\a.hdi", -1, &hdiLoader, &hdiSaver},
        {"C:\\x\\a.hdi", 1, &ov2Loader, &ov2Saver}, // a position wins over the extension
        {"C:\\x\\a.ov2", 2, nullptr, nullptr},
        {"C:\\x\\a", -1, nullptr, nullptr},
        {"C:\\x.ov2\\a", -1, nullptr, nullptr}, // a dot in a folder name is no extension
        {"C:\\x\\a.png", -1, nullptr, nullptr},
        {"C:\\x\\a.", -1, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.index));
        EXPECT_EQ(main.FindLoader(row.path, row.index), row.loader);
        EXPECT_EQ(main.FindSaver(row.path, row.index), row.saver);
    }
}

TEST_F(FormatListTest, ExtensionListsAreSplitAtSemicolonsSkippingEmptyTokens)
{
    ListLoader pictures(";jpg;;JPEG;");
    ListLoader first("jpeg");
    main.AddFormat(&pictures, nullptr);
    main.AddFormat(&first, nullptr);
    struct Row {
        const char* path;
        FileImageLoader* loader;
    };
    // The last two rows show that whole tokens are compared without case. A plain text search in
    // the list would also find "jp" and "jpg;".
    const Row rows[] = {
        {"a.jpeg", &pictures}, // the first entry holding the token wins
        {"a.JPG", &pictures},
        {"a.jp", nullptr},
        {"a.jpg;", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(main.FindLoader(row.path, -1), row.loader);
    }
}

// A writer-only plug-in takes a saver index and no loader place; a reader-only one is told -1.
TEST_F(FormatListTest, OneSidedFormatsShiftOnlyTheirOwnList)
{
    ListSaver writerOnly("wo");
    ListLoader readerOnly("ro");
    ListLoader bothLoader("bo");
    ListSaver bothSaver("bo");
    main.AddFormat(nullptr, &writerOnly);
    main.AddFormat(&readerOnly, nullptr);
    main.AddFormat(&bothLoader, &bothSaver);

    // Each list holds the two built-in formats, one format of its own and the two-sided one, so
    // the latter lands on 3 in both.
    ASSERT_EQ(main.savers.GetCount(), 4);
    ASSERT_EQ(main.loaders.GetCount(), 4);
    EXPECT_EQ(writerOnly.GetOwnSaverIndex(), 2);
    EXPECT_EQ(readerOnly.GetSaverIndex(), -1);
    EXPECT_EQ(main.loaders[2], &readerOnly);
    EXPECT_EQ(main.loaders[3], &bothLoader);
    EXPECT_EQ(main.savers[3], &bothSaver);
    // A loader stores the position of its partner in the saver list, which need not equal its own
    // position in the loader list.
    EXPECT_EQ(bothLoader.GetSaverIndex(), 3);
    EXPECT_EQ(bothSaver.GetOwnSaverIndex(), 3);
    EXPECT_EQ(ov2Loader.GetSaverIndex(), 1);
    EXPECT_EQ(main.FindSaver("a.wo", -1), &writerOnly);
    EXPECT_EQ(main.FindLoader("a.wo", -1), nullptr);
}
