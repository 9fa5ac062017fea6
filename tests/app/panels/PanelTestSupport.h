#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "foundation/core/KRMemoryFile.h"

// Destroys a panel window that still exists, then deletes its object.
template <class Window>
struct PanelCloser {
    void operator()(Window* window) const
    {
        if (window->GetHandle())
            window->Destroy(true);
        delete window;
    }
};
template <class Window>
using PanelPtr = std::unique_ptr<Window, PanelCloser<Window>>;

// Panel tests: the fixture's main window with its settings folder in the test's temporary folder,
// and the little helpers the panel windows are driven and read with.
class PanelTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        main.settingsDirectory = KRString((temp.Path() + "\\").c_str());
        for (int i = 0; i < kToolWindowCount; i++) {
            main.toolWindowRects[i] = RECT{40 + 10 * i, 50 + 10 * i, 300, 400};
            main.toolWindowVisible[i] = 0;
        }
    }

    std::string SettingsFile(const char* name) const { return temp.Path() + "\\" + name; }

    // The whole content of a file, empty when there is none.
    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return bytes;
        bytes.resize(GetFileSize(file, nullptr));
        DWORD read = 0;
        if (!bytes.empty())
            ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }

    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    // The bytes a settings writer produced into a memory file.
    template <class Writer>
    static std::vector<uint8_t> Written(Writer write)
    {
        KRMemoryFile* file = KRCreateMemoryFile(256);
        EXPECT_TRUE(write(*file));
        std::vector<uint8_t> bytes(size_t(file->GetSize()));
        file->Rewind();
        if (!bytes.empty())
            file->Read(bytes.data(), int32_t(bytes.size()));
        delete file;
        return bytes;
    }

    // Runs a settings reader over the first length bytes.
    template <class Reader>
    static int ReadPrefix(const std::vector<uint8_t>& bytes, size_t length, Reader read)
    {
        KRMemoryFile* file = KROpenMemoryFile(const_cast<uint8_t*>(bytes.data()), uint32_t(length));
        const int fields = read(*file);
        delete file;
        return fields;
    }

    // Types text into an edit box of a dialog and leaves it, as a user would.
    static void TypeInto(HWND dialog, int editId, const wchar_t* text)
    {
        HWND edit = GetDlgItem(dialog, editId);
        ASSERT_NE(edit, nullptr);
        SetWindowTextW(edit, text);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(editId, EN_KILLFOCUS), LPARAM(edit));
    }
};
