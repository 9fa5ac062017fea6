#pragma once

#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "../../foundation/core/TempFolder.h"
#include "KrmFixture.h"
#include "app/render3d/KRModelObject.h"

// Nothing of a file is held: no block, no table.
inline void ExpectEmpty(const KRModelObject& model)
{
    EXPECT_EQ(model.GetMaterialCount(), 0);
    EXPECT_EQ(model.GetMeshCount(), 0);
    EXPECT_EQ(model.GetBoneCount(), 0);
    EXPECT_EQ(model.GetPaletteCount(), 0);
    EXPECT_EQ(model.GetAnimationCount(), 0);
    EXPECT_EQ(model.GetChannelCount(), 0);
    EXPECT_EQ(model.GetObjectCount(), 0);
    EXPECT_EQ(model.GetGeometryCount(), 0);
    EXPECT_EQ(model.GetEmbeddedFileCount(), 0);
    EXPECT_EQ(model.GetRetainedGeometryCount(), 0);
    EXPECT_EQ(model.GetRetainedGeometrySize(), 0);
    EXPECT_EQ(model.GetDescriptionData(0), nullptr);
    EXPECT_EQ(model.GetMorphData(0), nullptr);
    EXPECT_EQ(model.GetGeometryData(0), nullptr);
    EXPECT_EQ(model.GetFileData(0), nullptr);
    EXPECT_EQ(model.GetDescriptionSize() + model.GetMorphSize() + model.GetGeometrySize() + model.GetFileBlockSize(),
              0);
}

// Changes a file in place: bytes written at an offset, or the file cut at it. Under Wine this costs
// a fraction of making the file anew, which the loops over many variants of a file rely on.
inline bool ChangeFile(const std::string& file, size_t at, const std::string& bytes, bool cut)
{
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = SetFilePointer(h, LONG(at), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    if (ok && !bytes.empty())
        ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
    if (ok && cut)
        ok = SetEndOfFile(h) != 0;
    CloseHandle(h);
    return ok;
}

// Model files written to a temporary folder and loaded from there.
class KrmFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.IsValid());
        path = temp.File("model.krm");
    }

    bool Write(const std::string& bytes) { return ChangeFile(path, 0, bytes, true); }
    bool Patch(size_t at, const std::string& bytes) { return ChangeFile(path, at, bytes, false); }
    bool Cut(size_t length) { return ChangeFile(path, length, std::string(), true); }

    bool LoadBytes(KRModelObject& model, const std::string& bytes)
    {
        return Write(bytes) && model.Load(path.c_str(), nullptr);
    }

    // In the compressed container, or plain.
    bool LoadModel(KRModelObject& model, const krm::Model& description, bool container = true)
    {
        const std::string plain = krm::Write(description).plain;
        return LoadBytes(model, container ? Compressed(plain) : plain);
    }

    TempFolder temp;
    std::string path;
};
