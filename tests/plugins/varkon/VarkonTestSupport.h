/*
 * Loads the built varkon.dll, resolves its exports into typed pointers, and prepares and inspects
 * the files that tests work on. Constructing a VarkonLibrary does all the loading and binding, so
 * handle and the pointers can be checked for null before any call. A VarkonImage becomes file
 * bytes through Bmp24, which extends the header from BmpHeader, and WriteBytes puts such a string
 * on disk.
 */
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/common/PluginInterface.h"

// The caption of the options dialog a selector's save shows; empty for an unknown selector.
inline const wchar_t* VarkonDialogCaption(const char* selector)
{
    struct Row {
        const char* selector;
        const wchar_t* caption;
    };
    static const Row rows[] = {
        {"bmp", L"ビットマップで保存"}, {"png", L"PNGで保存"}, {"gif", L"GIFで保存"}, {"jpeg", L"JPEGで保存"}};
    // The match ignores case, so "PNG" finds the "png" row; a null selector matches no row and
    // gets the empty caption.
    for (const Row& row : rows)
        if (selector && _stricmp(selector, row.selector) == 0)
            return row.caption;
    return L"";
}

// The built library, loaded as the program loads it, with its exports.
class VarkonLibrary {
public:
    // A failed load is not reported here: handle stays null and Bind then sets each pointer to
    // null.
    VarkonLibrary()
    {
        char module[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, module, MAX_PATH);
        std::string folder(module);
        // Keeps the trailing backslash: "C:\t\run.exe" gives "C:\t\". The library is thus found
        // from the program's own folder, whatever the current directory is.
        folder = folder.substr(0, folder.find_last_of('\\') + 1);
        path = folder + "..\\bin\\plugin\\varkon.dll";
        handle = LoadLibraryA(path.c_str());
        Bind(getName, "PluginGetName");
        Bind(getExt, "FilePluginGetExt");
        Bind(loaderPrepare, "LoaderPluginPrepare");
        Bind(loaderPrepareMemory, "LoaderPluginPrepareMemory");
        Bind(loaderGetInfo, "LoaderPluginGetInfo");
        Bind(loaderGetLayerPixel, "LoaderPluginGetLayerPixel");
        Bind(loaderDispose, "LoaderPluginDispose");
        Bind(batchPrepare, "SaverPluginBatchPrepare");
        Bind(batchDispose, "SaverPluginBatchDispose");
        Bind(saverPrepare, "SaverPluginPrepare");
        Bind(saverSetInfo, "SaverPluginSetInfo");
        Bind(saverSetLayerPixel, "SaverPluginSetLayerPixel");
        Bind(saverDispose, "SaverPluginDispose");
    }
    // The bound pointers lead into the module, so they must not be called once this object is
    // gone.
    ~VarkonLibrary()
    {
        if (handle)
            FreeLibrary(handle);
    }
    // A copy would hold the same handle and free the module a second time.
    VarkonLibrary(const VarkonLibrary&) = delete;
    VarkonLibrary& operator=(const VarkonLibrary&) = delete;

    template <class F>
    void Bind(F& function, const char* name)
    {
        // The cast checks nothing: the field's type must match the export's real signature. An
        // export that isn't found gives null.
        function = handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
    }

    std::string path;
    HMODULE handle = nullptr;
    PluginGetNameFunction getName = nullptr;
    FilePluginGetExtFunction getExt = nullptr;
    LoaderPluginPrepareFunction loaderPrepare = nullptr;
    LoaderPluginPrepareMemoryFunction loaderPrepareMemory = nullptr;
    LoaderPluginGetInfoFunction loaderGetInfo = nullptr;
    LoaderPluginGetLayerPixelFunction loaderGetLayerPixel = nullptr;
    LoaderPluginDisposeFunction loaderDispose = nullptr;
    SaverPluginBatchPrepareFunction batchPrepare = nullptr;
    SaverPluginBatchDisposeFunction batchDispose = nullptr;
    SaverPluginPrepareFunction saverPrepare = nullptr;
    SaverPluginSetInfoFunction saverSetInfo = nullptr;
    SaverPluginSetLayerPixelFunction saverSetLayerPixel = nullptr;
    SaverPluginDisposeFunction saverDispose = nullptr;
};

// An image that crossed the interface: sides and 0xAARRGGBB pixels.
struct VarkonImage {
    int32_t width = 0;
    int32_t height = 0;
    // Row by row from the top, pixel (x, y) at y * width + x; Bmp24 needs width * height entries.
    std::vector<uint32_t> pixels;
};

// The names of the files and folders in a folder.
inline std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    // A folder that can't be searched gives the same empty list as one with no entries.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// A file that can't be opened reads as an empty string, just like an empty file.
inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Low byte first, as BMP fields are stored: 0x1234 becomes 34 12. It overwrites in place, so the
// string must already reach at + 2 bytes.
inline void PutU16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8 & 0xFF);
}

inline void PutU32(std::string& s, size_t at, uint32_t v)
{
    PutU16(s, at, v & 0xFFFF);
    PutU16(s, at + 2, v >> 16);
}

// A BMP file of the sides, bit count and compression with a 40-byte header and zeroed rows (no
// rows at all for sides too large to hold).
inline std::string BmpHeader(int32_t width, int32_t height, int bitCount, uint32_t compression)
{
    std::string s(54, '\0');
    s[0] = 'B';
    s[1] = 'M';
    // Pixel data begins after the 14-byte file header and the 40-byte info header: 14 + 40 = 54.
    PutU32(s, 10, 54);
    PutU32(s, 14, 40);
    PutU32(s, 18, uint32_t(width));
    PutU32(s, 22, uint32_t(height));
    PutU16(s, 26, 1);
    PutU16(s, 28, uint32_t(bitCount));
    PutU32(s, 30, compression);
    // Counts the header alone; a caller that appends rows must write this field again, as Bmp24
    // does.
    PutU32(s, 2, uint32_t(s.size()));
    return s;
}

// A 24-bit BMP of the pixels (alpha dropped), rows from the bottom.
inline std::string Bmp24(const VarkonImage& image)
{
    std::string s = BmpHeader(image.width, image.height, 24, BI_RGB);
    // BMP rows are padded to a multiple of four bytes: width 1 takes 3 bytes and gives 4, width 3
    // takes 9 and gives 12.
    const int32_t stride = (image.width * 3 + 3) & ~3;
    for (int32_t y = image.height - 1; y >= 0; y--) {
        std::string row(size_t(stride), '\0');
        for (int32_t x = 0; x < image.width; x++) {
            uint32_t p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            // The file order is blue, green, red, the low byte of 0xAARRGGBB first.
            row[size_t(x) * 3] = char(p & 0xFF);
            row[size_t(x) * 3 + 1] = char(p >> 8 & 0xFF);
            row[size_t(x) * 3 + 2] = char(p >> 16 & 0xFF);
        }
        s += row;
    }
    // For a 3 by 2 image this is 54 + 2 * 12 = 78.
    PutU32(s, 2, uint32_t(s.size()));
    return s;
}
