// win_resources.exe PROGRAM.exe: prints what Windows reads from a program's resources, for
// win_program_resources.sh. One line each:
//
//   fixed FILE PRODUCT       the numeric file and product versions (VS_FIXEDFILEINFO), a.b.c.d
//   FileVersion TEXT         the version texts of the first translation
//   ProductVersion TEXT
//   manifest TEXT            resource 1 of type RT_MANIFEST, its line ends turned into blanks
//
// A part that is missing prints "none" in its place. Exit status 0 when the file could be read as
// a program, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string FourParts(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
}

void PrintVersion(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> block(size ? size : 1);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, block.data())) {
        std::printf("fixed none\nFileVersion none\nProductVersion none\n");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("fixed %s %s\n", FourParts(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str(),
                    FourParts(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    else
        std::printf("fixed none\n");
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    const bool hasTranslation =
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
        length >= sizeof(Translation);
    for (const char* name : {"FileVersion", "ProductVersion"}) {
        char* text = nullptr;
        char key[80] = "none";
        if (hasTranslation)
            std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                          translation->codePage, name);
        if (hasTranslation && VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&text), &length) && text)
            std::printf("%s %s\n", name, text);
        else
            std::printf("%s none\n", name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: win_resources.exe PROGRAM.exe\n");
        return 1;
    }
    HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::fprintf(stderr, "win_resources: %s cannot be read (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    PrintVersion(argv[1]);
    std::string manifest = "none";
    if (HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        const DWORD size = SizeofResource(module, found);
        if (HGLOBAL loaded = LoadResource(module, found))
            if (const auto* bytes = static_cast<const char*>(LockResource(loaded))) manifest.assign(bytes, size);
    }
    for (char& c : manifest)
        if (c == '\r' || c == '\n') c = ' ';
    std::printf("manifest %s\n", manifest.c_str());
    FreeLibrary(module);
    return 0;
}
