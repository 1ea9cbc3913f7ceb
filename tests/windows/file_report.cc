// Runs under Wine for the tests, which cannot ask Windows themselves:
//   file_report show PATH...        one line per path: the attribute word in
//                                   hex, the last-write time in UTC and the
//                                   size, or "missing"
//   file_report set HEX PATH        sets the attribute word
//   file_report time STAMP PATH     sets the last-write time, UTC
//                                   "YYYY-MM-DD HH:MM:SS"
//   file_report link TARGET PATH    makes PATH a symbolic link to TARGET
//   file_report hardlink TARGET PATH
// Exit code 0, or 1 when a call failed (with the error on standard error).
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

namespace {

int Fail(const wchar_t* what, const wchar_t* path) {
  fwprintf(stderr, L"file_report: %ls %ls: error %lu\n", what, path,
           GetLastError());
  return 1;
}

int Show(int count, wchar_t** paths) {
  for (int i = 0; i < count; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(paths[i], GetFileExInfoStandard, &data)) {
      wprintf(L"missing\n");
      continue;
    }
    SYSTEMTIME utc;
    FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
    unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
        data.nFileSizeLow;
    wprintf(L"%04lx %04u-%02u-%02u %02u:%02u:%02u %llu\n",
            data.dwFileAttributes, utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
            utc.wMinute, utc.wSecond, size);
  }
  return 0;
}

int SetTime(const wchar_t* stamp, const wchar_t* path) {
  SYSTEMTIME utc = {};
  if (swscanf(stamp, L"%hu-%hu-%hu %hu:%hu:%hu", &utc.wYear, &utc.wMonth,
              &utc.wDay, &utc.wHour, &utc.wMinute, &utc.wSecond) != 6) {
    return Fail(L"bad time", stamp);
  }
  FILETIME when;
  SystemTimeToFileTime(&utc, &when);
  HANDLE file =
      CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(L"open", path);
  BOOL ok = SetFileTime(file, nullptr, nullptr, &when);
  CloseHandle(file);
  return ok ? 0 : Fail(L"set time", path);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && wcscmp(argv[1], L"show") == 0)
    return Show(argc - 2, argv + 2);
  if (argc == 4 && wcscmp(argv[1], L"set") == 0) {
    DWORD attributes = wcstoul(argv[2], nullptr, 16);
    return SetFileAttributesW(argv[3], attributes) ? 0 : Fail(L"set", argv[3]);
  }
  if (argc == 4 && wcscmp(argv[1], L"time") == 0)
    return SetTime(argv[2], argv[3]);
  if (argc == 4 && wcscmp(argv[1], L"link") == 0) {
    DWORD flags = GetFileAttributesW(argv[2]) & FILE_ATTRIBUTE_DIRECTORY
                      ? SYMBOLIC_LINK_FLAG_DIRECTORY
                      : 0;
    return CreateSymbolicLinkW(argv[3], argv[2], flags)
               ? 0
               : Fail(L"link", argv[3]);
  }
  if (argc == 4 && wcscmp(argv[1], L"hardlink") == 0) {
    return CreateHardLinkW(argv[3], argv[2], nullptr)
               ? 0
               : Fail(L"hardlink", argv[3]);
  }
  fwprintf(stderr, L"usage: file_report show|set|time|link|hardlink ...\n");
  return 2;
}
