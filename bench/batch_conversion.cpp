// Batch conversion of BMP files to PNG through the file-format library, timed over
// BatchThread::ConvertFiles as the dialog's worker runs it.
//
//   bench_batch_conversion --images FOLDER COUNT SIDE   writes COUNT 24-bit BMPs of SIDE x SIDE
//   bench_batch_conversion --convert FOLDER [scale]      converts every BMP of FOLDER to PNG beside it,
//                                                        with scale through the image scale at 50 %
//
// The conversion prints one line "batch files=N seconds=T load=L", L being the time the same files
// take to load alone: the rest of T is the saves, the encoder of the imaging platform included.
// tools/bench.sh batch_conversion alternates it with an outside converter (bench/batch_conversion_mogrify.py).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchClock.h"
#include "BenchDocument.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageProcesses.h"
#include "app/document/FileImageAccess.h"
#include "app/plugin_host/BatchDialog.h"
#include "app/plugin_host/BatchThread.h"
#include "foundation/core/KRWin32FileSystem.h"

namespace {

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Smooth gradients with a little noise: a photograph's mix of runs and detail for the encoders.
bool WriteImages(const std::string& folder, int count, int side)
{
    const size_t stride = (size_t(side) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bytes(54 + stride * size_t(side));
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, uint32_t(bytes.size()));
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, uint32_t(side));
    Put32(bytes, 22, uint32_t(side));
    bytes[26] = 1;
    bytes[28] = 24;
    uint32_t state = 12345;
    for (int n = 0; n < count; n++) {
        for (int y = 0; y < side; y++) {
            uint8_t* row = bytes.data() + 54 + stride * size_t(y);
            for (int x = 0; x < side; x++) {
                state = state * 1103515245u + 12345u;
                const uint32_t noise = (state >> 16) & 7;
                row[x * 3] = uint8_t((x * 255 / side + n) ^ noise);
                row[x * 3 + 1] = uint8_t((y * 255 / side) + noise);
                row[x * 3 + 2] = uint8_t(((x + y) * 127 / side + n * 3) & 0xFF);
            }
        }
        char name[32];
        std::snprintf(name, sizeof(name), "\\img%03d.bmp", n);
        if (!WriteAll(folder + name, bytes))
            return false;
    }
    return true;
}

std::string ProgramFolder()
{
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module);
    return path.substr(0, path.find_last_of('\\') + 1);
}

// A program folder of the bench's own below the pictures: the library the program ships, bound from
// a "plugin.ini" that names its four formats.
bool BindFileFormats(MainWindow& main, const std::string& folder)
{
    const std::string program = folder + "\\program\\";
    CreateDirectoryA(program.c_str(), nullptr);
    CreateDirectoryA((program + "plugin").c_str(), nullptr);
    const std::string library = ProgramFolder() + "..\\bin\\plugin\\varkon.dll";
    if (!CopyFileA(library.c_str(), (program + "plugin\\varkon.dll").c_str(), FALSE))
        return false;
    const std::string ini = "[File]\nFile0=varkon.dll;bmp\nFile1=varkon.dll;jpeg\nFile2=varkon.dll;png\n";
    if (!WriteAll(program + "plugin\\plugin.ini", std::vector<uint8_t>(ini.begin(), ini.end())))
        return false;
    main.programDirectory = KRString(program.c_str());
    return main.LoadPlugins() == 1;
}

// The PNG saver asks for its options once when the batch starts; the bench answers as a person
// would: full colour, OK. Gives up after 30 seconds.
void AnswerPngOptions()
{
    for (int waited = 0; waited < 30000; waited += 20) {
        HWND frame = FindWindowW(nullptr, L"PNGで保存");
        HWND options = frame ? FindWindowExW(frame, nullptr, L"#32770", nullptr) : nullptr;
        if (options) {
            SendMessageW(GetDlgItem(options, 1226), BM_CLICK, 0, 0); // "フルカラー(24bit)"
            PostMessageW(options, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(options, IDOK)));
            return;
        }
        Sleep(20);
    }
}

// The image scale writes its settings when it goes, as every process does; the bench puts back the values the
// user had under the program's key, so a run changes no choice of the program or of a test run after it.
class KeptScaleSettings {
public:
    explicit KeptScaleSettings(const KRString& programKey)
    {
        KRString key = programKey + "\\Option\\Image\\Scale";
        key.Terminate();
        path = key.GetData() ? key.GetData() : "";
        HKEY handle = nullptr;
        if (path.empty() || RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return;
        for (DWORD i = 0;; i++) {
            char name[256];
            BYTE data[256];
            DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
            const LONG result = RegEnumValueA(handle, i, name, &nameSize, nullptr, &type, data, &dataSize);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            if (result != ERROR_SUCCESS)
                continue;
            values.push_back(Value{std::string(name, nameSize), type, std::vector<BYTE>(data, data + dataSize)});
        }
        RegCloseKey(handle);
    }
    ~KeptScaleSettings()
    {
        if (path.empty())
            return;
        RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
        if (values.empty())
            return;
        HKEY handle = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
            ERROR_SUCCESS)
            return;
        for (const Value& value : values)
            RegSetValueExA(handle, value.name.c_str(), 0, value.type, value.data.data(), DWORD(value.data.size()));
        RegCloseKey(handle);
    }

private:
    struct Value {
        std::string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::string path;
    std::vector<Value> values;
};

// The image scale at 50 % of each file's own size, with its default resampling (bilinear, anti-alias), set
// as its batch preparation leaves it when a person picks "比率で指定" and 50 % in dialog 207.
CommandProcess* HalfScale()
{
    auto* scale = new ScaleImageProcess(32946);
    scale->settings.ratioMode = true;
    scale->settings.ratioWidth = 50;
    scale->settings.ratioHeight = 50;
    scale->batchPrepared = true;
    return scale;
}

int Convert(const std::string& folder, bool scale)
{
    BenchMainWindow bench;
    MainWindow& main = bench.main;
    if (!BindFileFormats(main, folder)) {
        std::printf("batch_conversion: the file-format library could not be bound\n");
        return 1;
    }
    FileImageSaver* png = main.FindSaver("x.png", -1);
    if (!png) {
        std::printf("batch_conversion: no PNG saver\n");
        return 1;
    }
    KRArray<KRString, KRString> all;
    KRWin32EnumFiles(all, folder.c_str());
    KRArray<KRString> files;
    for (int i = 0; i < all.GetCount(); i++) {
        KRString path = all[i];
        path.Terminate();
        const std::string name(path.GetData());
        if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".bmp") == 0 &&
            name.find("\\program\\") == std::string::npos) {
            files.Add(path);
            // Each round starts without targets, so no overwrite prompt waits for a person.
            DeleteFileA((name.substr(0, name.size() - 4) + ".png").c_str());
        }
    }

    double load = 0;
    {
        const double start = BenchSeconds();
        for (int i = 0; i < files.GetCount(); i++) {
            KRString path = files[i];
            path.Terminate();
            int code = -1;
            delete main.LoadDocument(code, path.GetData(), -1, true);
        }
        load = BenchSeconds() - start;
    }
    KeptScaleSettings kept(main.GetRegistryKey());
    BatchDialog dialog(&main, files);
    if (scale)
        dialog.sequence.Add(new BatchCommand(32946, HalfScale()));
    dialog.saverIndex = png->GetOwnSaverIndex();
    std::thread answer(AnswerPngOptions);
    const int prepared = dialog.PrepareSaver();
    answer.join();
    if (prepared < 1) {
        std::printf("batch_conversion: the PNG saver refused the batch\n");
        return 1;
    }
    BatchThread worker(&dialog);
    const double start = BenchSeconds();
    worker.ConvertFiles();
    const double seconds = BenchSeconds() - start;
    dialog.DisposeSaver();
    std::printf("batch files=%d seconds=%.4f load=%.4f\n", worker.progress.load(), seconds, load);
    main.DeleteCommandsAndPlugins();
    return worker.progress.load() == files.GetCount() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--images")
        return WriteImages(argv[2], std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
    if (argc >= 3 && std::string(argv[1]) == "--convert")
        return Convert(argv[2], argc >= 4 && std::string(argv[3]) == "scale");
    std::printf("usage: bench_batch_conversion --images FOLDER COUNT SIDE | --convert FOLDER [scale]\n");
    return 2;
}
