// Win32 implementation of the platform layer, on the wide-character calls.
// Above this layer every name is a byte string in the OEM code page, the
// code page in which the archives' own system stored them: command-line
// words are brought into it, and each name is converted to UTF-16 only here,
// on its way to the file system. A stored name that its archive marks as
// UTF-8 is converted from UTF-8 instead, behind the user's part of the path.
// The console gets the bytes as they are; its output code page is the OEM
// one unless the user chose another.
#include "platform/system_platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// (the system headers must come first; the rest need its types)
#include <stdlib.h>
#include <string.h>

#include "platform/command_line_words.h"
#include "platform/fat_time.h"
#include "platform/windows_names.h"

namespace platform {
namespace {

// ---- Handles ----------------------------------------------------------------
//
// The layers above speak of handles as small numbers, as the original system
// did: 0 and 1 are standard input and output, files take the slots from 3 on.
// The table also remembers which files this run created: only those get the
// entry's time stamp, and only those are removed when Ctrl-C ends the run.

constexpr int kFirstFileSlot = 3;
constexpr int kSlotCount = 64;

struct Slot {
  HANDLE handle;  // nullptr: the slot is free
  bool created;
};
Slot g_slots[kSlotCount];

// Held while the table changes, and by the Ctrl-C handler until the process
// is gone, so that no file is created or closed half-way through the end.
CRITICAL_SECTION g_slot_lock;

HANDLE SystemHandle(Handle handle) {
  if (handle == 0) return GetStdHandle(STD_INPUT_HANDLE);
  if (handle == kStandardOutput) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle >= kFirstFileSlot && handle < kSlotCount &&
      g_slots[handle].handle != nullptr) {
    return g_slots[handle].handle;
  }
  return INVALID_HANDLE_VALUE;
}

// Takes the slot for `file`; kNoHandle (the file closed) when none is free.
Handle Register(HANDLE file, bool created) {
  Handle handle = kNoHandle;
  EnterCriticalSection(&g_slot_lock);
  for (int i = kFirstFileSlot; i < kSlotCount && handle == kNoHandle; ++i) {
    if (g_slots[i].handle == nullptr) {
      g_slots[i] = {file, created};
      handle = i;
    }
  }
  LeaveCriticalSection(&g_slot_lock);
  if (handle == kNoHandle) CloseHandle(file);
  return handle;
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

// ---- Names ------------------------------------------------------------------

UINT CodePageOf(NameEncoding encoding) {
  return encoding == NameEncoding::kUtf8 ? CP_UTF8 : CP_OEMCP;
}

// A path as UTF-16, or nullptr when a byte sequence stands for no character:
// the bytes before `stored_from` in the OEM code page, the rest in
// `encoding`. `length` receives the units before the terminating zero. The
// caller frees the result.
wchar_t* PathToWide(const char* path, size_t stored_from, NameEncoding encoding,
                    size_t* length) {
  // A path in one code page is converted whole, as the system would. In two,
  // the pieces are converted apart: the user's part ends in '/' or a drive's
  // ':', which no double-byte character of an OEM code page ends in.
  if (encoding == NameEncoding::kCodePage) stored_from = 0;
  // A folder of the user's own part lies wholly before it.
  const size_t length_in_bytes = strlen(path);
  if (stored_from > length_in_bytes) stored_from = length_in_bytes;
  struct Piece {
    UINT code_page;
    const char* bytes;
    int count;
    int units;
  } pieces[2] = {
      {CP_OEMCP, path, static_cast<int>(stored_from), 0},
      {CodePageOf(encoding), path + stored_from,
       static_cast<int>(length_in_bytes - stored_from), 0},
  };
  int total = 0;
  for (Piece& piece : pieces) {
    if (piece.count == 0) continue;
    piece.units = MultiByteToWideChar(piece.code_page, MB_ERR_INVALID_CHARS,
                                      piece.bytes, piece.count, nullptr, 0);
    if (piece.units <= 0) return nullptr;
    total += piece.units;
  }
  wchar_t* wide = static_cast<wchar_t*>(malloc((total + 1) * sizeof(wchar_t)));
  if (wide == nullptr) return nullptr;
  wchar_t* into = wide;
  for (const Piece& piece : pieces) {
    if (piece.count == 0) continue;
    MultiByteToWideChar(piece.code_page, MB_ERR_INVALID_CHARS, piece.bytes,
                        piece.count, into, piece.units);
    into += piece.units;
  }
  *into = L'\0';
  *length = static_cast<size_t>(total);
  return wide;
}

// UTF-16 as bytes in the OEM code page, or nullptr. A character the code
// page lacks becomes the system's default character ('?'), never a look-alike
// that could be a separator. The caller frees the result.
char* WideToOem(const wchar_t* wide, int units) {
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int bytes = WideCharToMultiByte(CP_OEMCP, flags, wide, units, nullptr, 0,
                                  nullptr, nullptr);
  if (bytes <= 0) {
    // Some code pages (UTF-8 among them) take no flags.
    flags = 0;
    bytes = WideCharToMultiByte(CP_OEMCP, flags, wide, units, nullptr, 0,
                                nullptr, nullptr);
  }
  if (bytes <= 0) return nullptr;
  char* text = static_cast<char*>(malloc(static_cast<size_t>(bytes) + 1));
  if (text == nullptr) return nullptr;
  WideCharToMultiByte(CP_OEMCP, flags, wide, units, text, bytes, nullptr,
                      nullptr);
  text[bytes] = '\0';
  return text;
}

// The program's own path, kept in both forms: the OEM bytes are what the
// program shows and passes back, the UTF-16 text what it opens, since the
// path may hold characters that the code page cannot.
wchar_t* g_own_wide = nullptr;
char* g_own_oem = nullptr;

const char* OwnPath() {
  if (g_own_oem != nullptr) return g_own_oem;
  for (DWORD size = MAX_PATH; size <= 0x10000; size *= 2) {
    wchar_t* wide = static_cast<wchar_t*>(malloc(size * sizeof(wchar_t)));
    if (wide == nullptr) return nullptr;
    DWORD units = GetModuleFileNameW(nullptr, wide, size);
    if (units > 0 && units < size) {
      g_own_oem = WideToOem(wide, -1);
      if (g_own_oem == nullptr) {
        free(wide);
        return nullptr;
      }
      g_own_wide = wide;
      return g_own_oem;
    }
    free(wide);
    if (units == 0) return nullptr;
  }
  return nullptr;
}

// A path for the wide-character calls. Paths too long for the classic limit
// are made absolute and given the prefix that lifts it, which the system
// forms the same way it would have resolved the short form.
class WidePath {
 public:
  // A path in the OEM code page alone.
  explicit WidePath(const char* path)
      : WidePath(path, 0, NameEncoding::kCodePage) {}
  // A path whose part from `stored_from` on is a stored name in `encoding`.
  WidePath(const char* path, size_t stored_from, NameEncoding encoding) {
    if (encoding == NameEncoding::kCodePage && g_own_oem != nullptr &&
        strcmp(path, g_own_oem) == 0) {
      text_ = _wcsdup(g_own_wide);
      return;
    }
    size_t length;
    text_ = PathToWide(path, stored_from, encoding, &length);
    if (text_ != nullptr && length >= kLongFrom) MakeLong();
  }
  ~WidePath() { free(text_); }
  WidePath(const WidePath&) = delete;
  WidePath& operator=(const WidePath&) = delete;

  bool ok() const { return text_ != nullptr; }
  const wchar_t* get() const { return text_; }

 private:
  // Folders stop at 248 units, files at 260, both counted with the drive.
  static constexpr size_t kLongFrom = 240;

  void MakeLong() {
    DWORD units = GetFullPathNameW(text_, 0, nullptr, nullptr);
    if (units == 0) return;  // the short form then fails on its own
    wchar_t* full =
        static_cast<wchar_t*>(malloc((units + 8) * sizeof(wchar_t)));
    if (full == nullptr) return;
    // Room for "\\?\UNC" in front of the full path's own "\\server".
    wchar_t* body = full + 6;
    DWORD got = GetFullPathNameW(text_, units, body, nullptr);
    if (got == 0 || got >= units) {
      free(full);
      return;
    }
    wchar_t* start;
    if (body[0] == L'\\' && body[1] == L'\\') {
      if (body[2] == L'?' || body[2] == L'.') {
        start = body;  // already a device path
      } else {
        start = body - 6;  // \\server\share -> \\?\UNC\server\share
        memcpy(start, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
      }
    } else {
      start = body - 4;
      memcpy(start, L"\\\\?\\", 4 * sizeof(wchar_t));
    }
    wchar_t* prefixed = _wcsdup(start);
    free(full);
    if (prefixed == nullptr) return;
    free(text_);
    text_ = prefixed;
  }

  wchar_t* text_ = nullptr;
};

// The command line's words in the OEM code page, with a null after the
// last, or nullptr when memory runs out.
char** CommandLineWords(const wchar_t* line, int* count) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide strings");
  size_t length = wcslen(line);
  char16_t* words =
      static_cast<char16_t*>(malloc((length + 1) * sizeof(char16_t)));
  if (words == nullptr) return nullptr;
  size_t found =
      SplitCommandLine(reinterpret_cast<const char16_t*>(line), length, words);
  char** converted = static_cast<char**>(malloc((found + 1) * sizeof(char*)));
  if (converted == nullptr) return nullptr;
  const char16_t* word = words;
  for (size_t i = 0; i < found; ++i) {
    converted[i] = WideToOem(reinterpret_cast<const wchar_t*>(word), -1);
    if (converted[i] == nullptr) return nullptr;
    while (*word) ++word;
    ++word;
  }
  converted[found] = nullptr;
  free(words);
  *count = static_cast<int>(found);
  return converted;
}

// ---- Files ------------------------------------------------------------------

BY_HANDLE_FILE_INFORMATION Information(HANDLE file, bool* ok) {
  BY_HANDLE_FILE_INFORMATION info = {};
  *ok = GetFileInformationByHandle(file, &info) != 0;
  return info;
}

bool SetAttributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic = {};  // zero times: left as they are
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic,
                                    sizeof basic) != 0;
}

// Marks the file behind `file` for removal when its last handle closes. A
// read-only file cannot be removed, so the attribute goes first.
bool RemoveOnClose(HANDLE file) {
  bool ok;
  BY_HANDLE_FILE_INFORMATION info = Information(file, &ok);
  if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    SetAttributes(file, info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// What stands where an output file is to go.
enum class InTheWay {
  kNothing,      // the name is free (or its folder is missing)
  kRegularFile,  // a writable file with this one name: replaced in place
  kRefused,      // a folder, a device, a read-only file, or unreadable
};

constexpr DWORD kProbeFlags =
    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Looks at what holds the name without following it. A link of any kind
// (symbolic link, junction, other reparse point) and a file with other names
// are taken out of the way, so that the new file takes this name alone and
// nothing is written through them.
InTheWay ClearTheWay(const wchar_t* path) {
  HANDLE probe = CreateFileW(path, FILE_READ_ATTRIBUTES | DELETE, kShareAll,
                             nullptr, OPEN_EXISTING, kProbeFlags, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return InTheWay::kNothing;
    }
    return InTheWay::kRefused;
  }
  bool ok;
  BY_HANDLE_FILE_INFORMATION info = Information(probe, &ok);
  InTheWay verdict = InTheWay::kRefused;
  if (!ok || GetFileType(probe) != FILE_TYPE_DISK) {
    verdict = InTheWay::kRefused;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    verdict = RemoveOnClose(probe) ? InTheWay::kNothing : InTheWay::kRefused;
  } else if (info.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    verdict = InTheWay::kRefused;
  } else if (info.nNumberOfLinks > 1) {
    verdict = RemoveOnClose(probe) ? InTheWay::kNothing : InTheWay::kRefused;
  } else {
    verdict = InTheWay::kRegularFile;
  }
  CloseHandle(probe);
  return verdict;
}

// Whether a folder named in `path` from `stored_from` on (the part made from
// a stored name) is a link of some kind: planted in the output folder, it
// would lead out of it. The folders before are the user's own, followed as
// the system follows them. Windows has no call that enters a folder without
// following it, so each is looked at just before the open.
bool StoredFolderIsLink(const char* path, size_t stored_from,
                        NameEncoding encoding) {
  size_t length = strlen(path);
  char* prefix = static_cast<char*>(malloc(length + 1));
  if (prefix == nullptr) return true;
  bool link = false;
  for (size_t i = stored_from; i < length && !link; ++i) {
    if (path[i] != '/') continue;
    memcpy(prefix, path, i);
    prefix[i] = '\0';
    WidePath folder(prefix, stored_from, encoding);
    DWORD attributes = folder.ok() ? GetFileAttributesW(folder.get())
                                   : INVALID_FILE_ATTRIBUTES;
    link = attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  free(prefix);
  return link;
}

constexpr DWORD kOutputAccess = GENERIC_WRITE | DELETE;

// Opens the regular file found at `path` and checks it again on the opened
// handle, before anything is cut: a link or another name put there since the
// look is not written through.
HANDLE ReplaceInPlace(const wchar_t* path, DWORD attributes) {
  HANDLE file = CreateFileW(path, kOutputAccess, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  bool ok;
  BY_HANDLE_FILE_INFORMATION info = Information(file, &ok);
  constexpr DWORD kNotReplaced = FILE_ATTRIBUTE_REPARSE_POINT |
                                 FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_READONLY;
  if (!ok || (info.dwFileAttributes & kNotReplaced) ||
      info.nNumberOfLinks != 1 || GetFileType(file) != FILE_TYPE_DISK ||
      !SetEndOfFile(file) || !SetAttributes(file, attributes)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// ---- Console input ----------------------------------------------------------

HANDLE g_keyboard = nullptr;  // nullptr: not looked for yet
bool g_keyboard_gone = false;
DWORD g_saved_input_mode = 0;
volatile LONG g_input_mode_switched = 0;
int g_repeated_key = 0;
int g_repeats_left = 0;

// The console's input, when standard input is one; redirected input or no
// console at all is no keyboard, and no question then waits.
HANDLE Keyboard() {
  if (g_keyboard_gone) return nullptr;
  if (g_keyboard == nullptr) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (input == nullptr || input == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(input, &mode)) {
      g_keyboard_gone = true;
      return nullptr;
    }
    g_keyboard = input;
  }
  return g_keyboard;
}

void RestoreInputMode() {
  if (InterlockedExchange(&g_input_mode_switched, 0)) {
    SetConsoleMode(g_keyboard, g_saved_input_mode);
  }
}

// Shift, Ctrl and Alt (either one), the Windows keys and the lock keys.
bool IsModifierKey(WORD key) {
  return (key >= VK_SHIFT && key <= VK_MENU) ||
         (key >= VK_LSHIFT && key <= VK_RMENU) || key == VK_CAPITAL ||
         key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN ||
         key == VK_RWIN;
}

// The key of a key-down event, or 0 for events that are no key press at all
// (releases, the modifier keys alone, mouse and window events).
int KeyOf(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return 0;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (!key.bKeyDown || IsModifierKey(key.wVirtualKeyCode)) return 0;
  // Alt with a letter is a key without a character on the original system;
  // AltGr (Ctrl and Alt together) is how many keyboards type characters.
  DWORD state = key.dwControlKeyState;
  bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  unsigned char c = static_cast<unsigned char>(key.uChar.AsciiChar);
  if (alt && !ctrl) return kKeyWithoutCharacter;
  if (c != 0) return c;
  // Some consoles give Esc and Enter without their character.
  if (key.wVirtualKeyCode == VK_ESCAPE) return 0x1B;
  if (key.wVirtualKeyCode == VK_RETURN) return 0x0D;
  return kKeyWithoutCharacter;
}

// ---- Ctrl-C -----------------------------------------------------------------

HANDLE g_main_thread = nullptr;
void (*volatile g_write_out)() = nullptr;

// Runs on a thread of its own, while the program's own thread is held still
// (outside the slot table, which the lock guards) as a signal would hold it:
// the file being written is removed, since a cut file with a fresh time would
// pass a later -n run as newer, the console input gets its mode back,
// held-back console output is written out (which may wait for a full pipe,
// so it comes last), and the run ends as the system's own handler would end
// it. The lock is never given back. Every event (Ctrl-C, Ctrl-Break, the
// console closed, the user logging off) ends the run so.
BOOL WINAPI OnConsoleControl(DWORD) {
  EnterCriticalSection(&g_slot_lock);
  if (g_main_thread != nullptr) SuspendThread(g_main_thread);
  for (Slot& slot : g_slots) {
    // Closed here, not by the process's end: the file is then gone before
    // the run is seen to have ended, not some time after.
    if (slot.handle != nullptr && slot.created && RemoveOnClose(slot.handle))
      CloseHandle(slot.handle);
  }
  RestoreInputMode();
  void (*write_out)() = g_write_out;
  g_write_out = nullptr;
  if (write_out != nullptr) write_out();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// ---- Dates and times --------------------------------------------------------

constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01, where FILETIME counts from, to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600;

// The time zone's rule for `year`, as the system records it for each year
// (rules have changed over the years the FAT words cover); nullptr, the
// current rule, where it keeps no history.
const TIME_ZONE_INFORMATION* ZoneFor(unsigned year,
                                     TIME_ZONE_INFORMATION* zone) {
  return GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, zone)
             ? zone
             : nullptr;
}

// The moment that FAT words name in local time, with the daylight rule in
// force at that date. Fields out of range carry over as the C library's
// mktime carries them (month 13 is January of the next year, and so on).
bool FatToFileTime(uint16_t fat_date, uint16_t fat_time, FILETIME* when) {
  uint64_t ticks = static_cast<uint64_t>(
      (FatWordsToSeconds(fat_date, fat_time) + kEpochDifference) *
      kTicksPerSecond);
  FILETIME local = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME local_fields, utc_fields;
  if (!FileTimeToSystemTime(&local, &local_fields)) return false;
  TIME_ZONE_INFORMATION zone;
  return TzSpecificLocalTimeToSystemTime(ZoneFor(local_fields.wYear, &zone),
                                         &local_fields, &utc_fields) &&
         SystemTimeToFileTime(&utc_fields, when);
}

// FAT words in local time for a moment, clamped to the years 1980 to 2107
// that the words can hold.
void FileTimeToFat(const FILETIME& when, uint16_t* fat_date,
                   uint16_t* fat_time) {
  SYSTEMTIME utc = {}, local = {};
  TIME_ZONE_INFORMATION zone;
  bool converted =
      FileTimeToSystemTime(&when, &utc) &&
      SystemTimeToTzSpecificLocalTime(ZoneFor(utc.wYear, &zone), &utc, &local);
  if (!converted) local.wYear = 0;  // the clamp's earliest date
  FatWordsFromFields(local.wYear, local.wMonth, local.wDay, local.wHour,
                     local.wMinute, local.wSecond, fat_date, fat_time);
}

bool HasWildcard(const char* path) { return strpbrk(path, "*?") != nullptr; }

}  // namespace

SystemPlatform::SystemPlatform() {
  InitializeCriticalSection(&g_slot_lock);
  // Made while starting up, on the thread that runs the program.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &g_main_thread, THREAD_SUSPEND_RESUME, FALSE, 0);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  // A failing device or disk must give its error to the program, not a
  // dialog box to a user who may not be there.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void SystemPlatform::TakeArguments(int* argc, char*** argv) {
  int count;
  char** words = CommandLineWords(GetCommandLineW(), &count);
  if (words != nullptr) {
    *argc = count;
    *argv = words;
  }
}

bool SystemPlatform::OwnExecutablePath(const char** path) {
  const char* own = OwnPath();
  if (own == nullptr) return false;
  *path = own;
  return true;
}

// Reported as a system of major version 3 or later, so the archive is opened
// in the sharing mode that denies writers, which OpenExisting always asks.
uint16_t SystemPlatform::MajorVersion() { return 20; }

Handle SystemPlatform::OpenExisting(const char* path) {
  WidePath wide(path);
  if (!wide.ok()) return kNoHandle;
  HANDLE file = CreateFileW(wide.get(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoHandle : Register(file, false);
}

Handle SystemPlatform::OpenDevice(const char* name) {
  static const char* const kDevices[] = {"NUL",  "PRN",  "LPT1", "LPT2",
                                         "LPT3", "LPT4", "COM1", "COM2",
                                         "COM3", "COM4"};
  const char* device = nullptr;
  for (const char* known : kDevices) {
    // The C locale's comparison: a to z against A to Z alone.
    if (_stricmp(name, known) == 0) device = known;
  }
  if (device == nullptr) return kNoHandle;
  WidePath wide(device);
  if (!wide.ok()) return kNoHandle;
  HANDLE file =
      CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoHandle : Register(file, false);
}

// Windows keeps no Unix permissions: the attribute word alone decides.
Handle SystemPlatform::CreateOutput(const char* path, size_t stored_from,
                                    NameEncoding encoding, uint16_t attributes,
                                    uint16_t) {
  // The original system refused an attribute word with any other bit (a
  // folder or volume label bit, the upper byte) at creation; the caller's
  // second attempt, masked to these four, then succeeds.
  constexpr uint16_t kCreatable =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
      FILE_ATTRIBUTE_ARCHIVE;
  if (attributes & ~kCreatable) return kNoHandle;
  WidePath wide(path, stored_from, encoding);
  if (!wide.ok() || StoredFolderIsLink(path, stored_from, encoding)) {
    return kNoHandle;
  }
  EnterCriticalSection(&g_slot_lock);
  HANDLE file = INVALID_HANDLE_VALUE;
  switch (ClearTheWay(wide.get())) {
    case InTheWay::kNothing:
      // Fails if anything took the name since the look.
      file = CreateFileW(wide.get(), kOutputAccess, 0, nullptr, CREATE_NEW,
                         attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      break;
    case InTheWay::kRegularFile:
      file = ReplaceInPlace(wide.get(), attributes);
      break;
    case InTheWay::kRefused:
      break;
  }
  Handle handle =
      file == INVALID_HANDLE_VALUE ? kNoHandle : Register(file, true);
  LeaveCriticalSection(&g_slot_lock);
  return handle;
}

uint32_t SystemPlatform::Read(Handle handle, void* buffer, uint32_t count) {
  HANDLE file = SystemHandle(handle);
  uint32_t total = 0;
  char* into = static_cast<char*>(buffer);
  while (total < count) {
    DWORD got = 0;
    if (!ReadFile(file, into + total, count - total, &got, nullptr) ||
        got == 0) {
      break;
    }
    total += got;
  }
  return total;
}

uint32_t SystemPlatform::Write(Handle handle, const void* buffer,
                               uint32_t count) {
  HANDLE file = SystemHandle(handle);
  // Older consoles refuse a single write much beyond 32 KB.
  uint32_t piece = IsConsole(file) ? 16384 : count;
  uint32_t total = 0;
  const char* from = static_cast<const char*>(buffer);
  while (total < count) {
    DWORD put = 0;
    DWORD wanted = count - total < piece ? count - total : piece;
    if (!WriteFile(file, from + total, wanted, &put, nullptr) || put == 0) {
      break;
    }
    total += put;
  }
  return total;
}

bool SystemPlatform::IsTerminal(Handle handle) {
  return IsConsole(SystemHandle(handle));
}

// The console window's visible part, not its scroll-back buffer.
bool SystemPlatform::TerminalSize(Handle handle, uint16_t* rows,
                                  uint16_t* columns) {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(SystemHandle(handle), &screen)) return false;
  int height = screen.srWindow.Bottom - screen.srWindow.Top + 1;
  int width = screen.srWindow.Right - screen.srWindow.Left + 1;
  if (height <= 0 || width <= 0) return false;
  *rows = static_cast<uint16_t>(height);
  *columns = static_cast<uint16_t>(width);
  return true;
}

bool SystemPlatform::Seek(Handle handle, int64_t distance, SeekOrigin origin,
                          uint32_t* position) {
  DWORD method = origin == SeekOrigin::kStart     ? FILE_BEGIN
                 : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                  : FILE_END;
  LARGE_INTEGER move, reached;
  move.QuadPart = distance;
  if (!SetFilePointerEx(SystemHandle(handle), move, &reached, method)) {
    return false;
  }
  // Archive positions are 32 bits; a position beyond them cannot be named.
  if (reached.QuadPart < 0 || reached.QuadPart > 0xFFFFFFFFll) return false;
  *position = static_cast<uint32_t>(reached.QuadPart);
  return true;
}

void SystemPlatform::Close(Handle handle) {
  if (handle < kFirstFileSlot || handle >= kSlotCount) return;
  EnterCriticalSection(&g_slot_lock);
  if (g_slots[handle].handle != nullptr) {
    CloseHandle(g_slots[handle].handle);
    g_slots[handle].handle = nullptr;
    g_slots[handle].created = false;
  }
  LeaveCriticalSection(&g_slot_lock);
}

// Only the partial output of this run is deleted, which may have been
// created read-only; the attribute must go before the file can.
bool SystemPlatform::Delete(const char* path, size_t stored_from,
                            NameEncoding encoding) {
  WidePath wide(path, stored_from, encoding);
  if (!wide.ok()) return false;
  if (DeleteFileW(wide.get())) return true;
  DWORD attributes = GetFileAttributesW(wide.get());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_READONLY) ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  SetFileAttributesW(wide.get(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileW(wide.get()) != 0;
}

bool SystemPlatform::MakeDirectory(const char* path, size_t stored_from,
                                   NameEncoding encoding) {
  WidePath wide(path, stored_from, encoding);
  return wide.ok() && !StoredFolderIsLink(path, stored_from, encoding) &&
         CreateDirectoryW(wide.get(), nullptr);
}

bool SystemPlatform::RefusesName(const char* name, NameEncoding encoding) {
  size_t length;
  wchar_t* wide = PathToWide(name, 0, encoding, &length);
  if (wide == nullptr) return false;
  bool refused =
      IsRefusedWindowsName(reinterpret_cast<const char16_t*>(wide), length);
  free(wide);
  return refused;
}

bool SystemPlatform::QueryAttributes(const char* path, uint16_t* attributes) {
  if (HasWildcard(path)) return false;
  WidePath wide(path);
  if (!wide.ok()) return false;
  DWORD found = GetFileAttributesW(wide.get());
  if (found == INVALID_FILE_ATTRIBUTES) return false;
  // The attribute byte of the original file system is the low byte here.
  *attributes = static_cast<uint16_t>(found & 0x37);
  return true;
}

bool SystemPlatform::FindFile(const char* path, size_t stored_from,
                              NameEncoding encoding, uint16_t* fat_date,
                              uint16_t* fat_time) {
  WidePath wide(path, stored_from, encoding);
  WIN32_FILE_ATTRIBUTE_DATA found;
  if (!wide.ok() ||
      !GetFileAttributesExW(wide.get(), GetFileExInfoStandard, &found) ||
      (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  FileTimeToFat(found.ftLastWriteTime, fat_date, fat_time);
  return true;
}

void SystemPlatform::SetFileTime(Handle handle, uint16_t fat_date,
                                 uint16_t fat_time) {
  if (handle < kFirstFileSlot || handle >= kSlotCount ||
      g_slots[handle].handle == nullptr || !g_slots[handle].created) {
    return;
  }
  FILETIME when;
  if (FatToFileTime(fat_date, fat_time, &when)) {
    ::SetFileTime(g_slots[handle].handle, nullptr, nullptr, &when);
  }
}

int SystemPlatform::ReadKey() {
  if (g_repeats_left > 0) {
    --g_repeats_left;
    return g_repeated_key;
  }
  HANDLE keyboard = Keyboard();
  if (keyboard == nullptr) return kNoKeyboard;
  // Ctrl-C must stay a signal while a key is awaited, whatever mode the
  // console was left in.
  DWORD mode;
  if (GetConsoleMode(keyboard, &mode) && !(mode & ENABLE_PROCESSED_INPUT)) {
    g_saved_input_mode = mode;
    InterlockedExchange(&g_input_mode_switched, 1);
    SetConsoleMode(keyboard, mode | ENABLE_PROCESSED_INPUT);
  }
  int key = 0;
  while (key == 0) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputA(keyboard, &record, 1, &got) || got == 0) {
      // The console went away: no key will ever come.
      g_keyboard_gone = true;
      key = kNoKeyboard;
      break;
    }
    key = KeyOf(record);
    if (key != 0 && record.Event.KeyEvent.wRepeatCount > 1) {
      g_repeated_key = key;
      g_repeats_left = record.Event.KeyEvent.wRepeatCount - 1;
    }
  }
  RestoreInputMode();
  return key;
}

void SystemPlatform::FlushKeys() {
  g_repeats_left = 0;
  HANDLE keyboard = Keyboard();
  if (keyboard != nullptr) FlushConsoleInputBuffer(keyboard);
}

void* SystemPlatform::Allocate(size_t size, MemoryKind) {
  return malloc(size ? size : 1);
}

void* SystemPlatform::Reallocate(void* block, size_t size) {
  return realloc(block, size ? size : 1);
}

void SystemPlatform::Release(void* block) { free(block); }

void SystemPlatform::Exit(int code) {
  ExitProcess(static_cast<UINT>(code & 0xFF));
}

// Where the program's entry (win32_start.c) ends the process when main
// returns.
extern "C" [[noreturn]] void VordexEndProcess(int code) {
  ExitProcess(static_cast<UINT>(code & 0xFF));
}

void SystemPlatform::WriteOutBeforeSignal(void (*write_out)()) {
  g_write_out = write_out;
}

}  // namespace platform
