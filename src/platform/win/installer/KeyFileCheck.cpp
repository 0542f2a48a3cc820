// The installer's own check of KEYFILE, a custom action of the MSI (cmake/WixlPackage.cmake): the
// tables alone cannot tell whether a full path names a file, only whether it names a folder. It
// sets the private property KeyFileReadable when KEYFILE names a file this user can open for
// reading; otherwise it writes why into the installation log, and the package's error action,
// conditioned on the property, then ends the installation with a message naming the file.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <cwchar>

namespace {

// A path may be as long as the longest the system takes (32767 characters, "\\?\" paths).
constexpr DWORD longest_path = 32768;

void log(MSIHANDLE install, const wchar_t* text) {
    MSIHANDLE record = MsiCreateRecord(0);
    MsiRecordSetStringW(record, 0, text);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckKeyFile(MSIHANDLE install) {
    static wchar_t path[longest_path];
    DWORD length = longest_path;
    if (MsiGetPropertyW(install, L"KEYFILE", path, &length) != ERROR_SUCCESS || path[0] == L'\0')
        return ERROR_SUCCESS;
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS, so it counts as no file; another
    // program may hold the file open for writing, as a share's server may.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        static wchar_t text[longest_path + 128];
        swprintf(text, sizeof text / sizeof text[0], L"KEYFILE %ls: not a file that can be read (error %lu)", path,
                 GetLastError());
        log(install, text);
        return ERROR_SUCCESS;
    }
    CloseHandle(file);
    MsiSetPropertyW(install, L"KeyFileReadable", L"1");
    return ERROR_SUCCESS;
}
