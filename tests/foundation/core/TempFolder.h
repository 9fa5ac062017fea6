/*
 * Gives a test a directory of its own to write in, along with static helpers that read, write,
 * find and delete files by full path. The constructor either creates a new directory or leaves
 * path empty, and path does not change after that, so IsValid has to be checked before Path, File
 * or List is used. The destructor hands the same path to RemoveTree, which works from the deepest
 * entries upwards.
 */
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// A fresh folder under the system's temporary path, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        char base[MAX_PATH];
        const DWORD n = GetTempPathA(MAX_PATH, base);
        // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small;
        // both leave path empty. On success the text ends in a backslash, so the name format adds
        // none.
        if (n == 0 || n >= MAX_PATH)
            return;
        // Shared by every TempFolder in the process, so two folders made within the same clock
        // tick still get different names.
        static int counter = 0;
        for (int attempt = 0; attempt < 100; attempt++) {
            char name[MAX_PATH];
            std::snprintf(name, sizeof(name), "%sorvik2-test-%lu-%lu-%d", base, GetCurrentProcessId(),
                          GetTickCount(), counter++);
            // Creation fails for a name that already exists, so success proves the folder is new
            // and empty. Otherwise the next attempt uses the next counter value.
            if (CreateDirectoryA(name, nullptr)) {
                path = name;
                return;
            }
        }
    }

    ~TempFolder()
    {
        if (!path.empty())
            RemoveTree(path);
    }

    // Two objects holding one path would both delete the folder, so copying is barred.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool IsValid() const { return !path.empty(); }
    const std::string& Path() const { return path; }
    // Only builds the name and creates nothing. With an empty path the result would start at the
    // root of the current drive.
    std::string File(const char* name) const { return path + "\\" + name; }

    // The names of the entries directly inside the folder that match the pattern, files and folders
    // alike, "." and ".." left out.
    std::vector<std::string> List(const char* pattern = "*") const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(File(pattern).c_str(), &found);
        // No match is not an error here: it gives an empty list.
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }

    // Deletes the folder with everything below it (tests may leave folders inside it too).
    static void RemoveTree(const std::string& folder)
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                // Following these two entries would recurse into the same folder again or climb
                // into its parent.
                if (name == "." || name == "..")
                    continue;
                const std::string child = folder + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(child);
                else
                    DeleteFileA(child.c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        // RemoveDirectoryA only removes an empty folder, so it comes last, after the search handle
        // that would keep the folder in use is closed.
        RemoveDirectoryA(folder.c_str());
    }

    // The whole file as bytes, or an empty string when it cannot be read.
    static std::string ReadAll(const std::string& file)
    {
        std::string bytes;
        HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return bytes;
        char chunk[4096];
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop. Appending by
        // count keeps zero bytes inside the data.
        while (ReadFile(h, chunk, sizeof(chunk), &got, nullptr) && got > 0)
            bytes.append(chunk, got);
        CloseHandle(h);
        return bytes;
    }

    static bool WriteAll(const std::string& file, const std::string& bytes)
    {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD done = 0;
        // A write that stores fewer bytes than asked counts as a failure too.
        const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                        done == bytes.size();
        CloseHandle(h);
        return ok;
    }

    // True for a folder as well as for a file.
    static bool Exists(const std::string& file) { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

private:
    std::string path;
};
