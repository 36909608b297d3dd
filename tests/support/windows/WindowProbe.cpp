// A test-only probe for the random-input driver: from another process of the same wine prefix it
// finds the program's main window and tells or does what cannot be done from X11 with xdotool.
//
//   memrelease_probe frame        the client area's place in the window, and the window's size:
//                                 "left top right bottom width height" (frame widths, pixels)
//   memrelease_probe figures      the program's GUI figures, one "name=value" each:
//                                 gui_gdi, gui_user (GetGuiResources), handles
//                                 (GetProcessHandleCount), windows (its windows, children
//                                 included), gdi_table (GDI objects in its handle table),
//                                 zoomed (IsZoomed)
//   memrelease_probe edit         the edit box's selection and text: "START END TEXT" (the caret
//                                 is at END after a keyboard selection or a move)
//   memrelease_probe dpi NEW OLD  WM_DPICHANGED to NEW pixels per inch, with the window's place as
//                                 Windows would suggest it: the top-left corner kept, the size
//                                 scaled by NEW / OLD
//
// Exits 0 when done, 1 (with a message on stderr) when the window is not there or a call failed.
// The program's main window is the one window of the class "MemreleaseForm"; two are an error.
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "memrelease_probe: %s (error %lu)\n", what, ::GetLastError());
  return 1;
}

BOOL CALLBACK CollectForm(HWND window, LPARAM list) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (std::wcscmp(name, L"MemreleaseForm") == 0)
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

HWND FindForm() {
  std::vector<HWND> forms;
  ::EnumWindows(CollectForm, reinterpret_cast<LPARAM>(&forms));
  return forms.size() == 1 ? forms[0] : nullptr;
}

struct WindowCount {
  DWORD process;
  int count;
};

BOOL CALLBACK CountChild(HWND /*window*/, LPARAM data) {
  ++reinterpret_cast<WindowCount*>(data)->count;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM data) {
  auto* windows = reinterpret_cast<WindowCount*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != windows->process) return TRUE;
  ++windows->count;
  ::EnumChildWindows(window, CountChild, data);
  return TRUE;
}

// wine keeps each process's GDI handles in a table the process publishes in its PEB
// (GdiSharedHandleTable, as Windows does); an entry whose type is not 0 is a live object. Read
// from outside, it stands in for GetGuiResources(GR_GDIOBJECTS), which wine does not implement.
// -1 when the table cannot be read.
long CountGdiTable(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  if (::NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic,
                                  nullptr) != 0)
    return -1;
  constexpr std::size_t kGdiTableInPeb = 0xF8;  // PEB64.GdiSharedHandleTable
  std::uint64_t table = 0;
  SIZE_T read = 0;
  if (!::ReadProcessMemory(process,
                           reinterpret_cast<const char*>(basic.PebBaseAddress) + kGdiTableInPeb,
                           &table, sizeof table, &read) ||
      table == 0)
    return -1;
  // struct { UINT64 Object; ULONG Owner; USHORT Unique; UCHAR Type; UCHAR Flags; UINT64 User; }
  constexpr std::size_t kEntryBytes = 24, kTypeOffset = 14, kEntries = 0x10000;
  std::vector<unsigned char> entries(kEntryBytes * kEntries);
  if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                           entries.size(), &read))
    return -1;
  long live = 0;
  for (std::size_t i = 0; i < kEntries; ++i) live += entries[i * kEntryBytes + kTypeOffset] != 0;
  return live;
}

int Frame(HWND form) {
  RECT window, client;
  ::GetWindowRect(form, &window);
  ::GetClientRect(form, &client);
  POINT origin{0, 0};
  ::ClientToScreen(form, &origin);
  const long left = origin.x - window.left, top = origin.y - window.top;
  std::printf("%ld %ld %ld %ld %ld %ld\n", left, top, window.right - origin.x - client.right,
              window.bottom - origin.y - client.bottom, window.right - window.left,
              window.bottom - window.top);
  return 0;
}

int Figures(HWND form) {
  DWORD id = 0;
  ::GetWindowThreadProcessId(form, &id);
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  if (process == nullptr) return Fail("cannot open the program's process");
  DWORD handles = 0;
  if (!::GetProcessHandleCount(process, &handles)) handles = static_cast<DWORD>(-1);
  WindowCount windows{id, 0};
  ::EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&windows));
  std::printf("gui_gdi=%lu gui_user=%lu handles=%ld windows=%d gdi_table=%ld zoomed=%d\n",
              ::GetGuiResources(process, GR_GDIOBJECTS), ::GetGuiResources(process, GR_USEROBJECTS),
              static_cast<long>(static_cast<int>(handles)), windows.count, CountGdiTable(process),
              ::IsZoomed(form) ? 1 : 0);
  ::CloseHandle(process);
  return 0;
}

int Edit(HWND form) {
  const HWND edit = ::FindWindowExW(form, nullptr, L"Edit", nullptr);
  if (edit == nullptr) return Fail("no edit box in the window");
  // The packed result, not the two pointers, which cannot cross processes.
  const auto packed = static_cast<DWORD>(::SendMessageW(edit, EM_GETSEL, 0, 0));
  const DWORD start = LOWORD(packed), end = HIWORD(packed);
  wchar_t text[256] = {};
  // WM_GETTEXT itself: GetWindowTextW gives only the caption Windows keeps for another
  // process's window, not an edit box's text.
  ::SendMessageW(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  char utf8[1024] = {};
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  std::printf("%lu %lu %s\n", start, end, utf8);
  return 0;
}

// The suggested place travels as a pointer in lParam, which another process cannot follow: it is
// written into the program's own memory first.
int DpiChanged(HWND form, int dpi, int oldDpi) {
  RECT suggested;
  ::GetWindowRect(form, &suggested);
  suggested.right = suggested.left + ::MulDiv(suggested.right - suggested.left, dpi, oldDpi);
  suggested.bottom = suggested.top + ::MulDiv(suggested.bottom - suggested.top, dpi, oldDpi);
  DWORD id = 0;
  ::GetWindowThreadProcessId(form, &id);
  const HANDLE process =
      ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE, id);
  if (process == nullptr) return Fail("cannot open the program's process");
  void* remote = ::VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
  int status = 0;
  if (remote == nullptr ||
      !::WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr)) {
    status = Fail("cannot place the suggested rectangle in the program's memory");
  } else {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                               reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 10000, &result))
      status = Fail("WM_DPICHANGED was not answered within 10 s");
  }
  if (remote != nullptr) ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  ::CloseHandle(process);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: memrelease_probe frame | figures | edit | dpi NEW OLD\n");
    return 2;
  }
  const HWND form = FindForm();
  if (form == nullptr) return Fail("not exactly one window of class MemreleaseForm");
  if (std::strcmp(argv[1], "frame") == 0) return Frame(form);
  if (std::strcmp(argv[1], "figures") == 0) return Figures(form);
  if (std::strcmp(argv[1], "edit") == 0) return Edit(form);
  if (std::strcmp(argv[1], "dpi") == 0 && argc == 4)
    return DpiChanged(form, std::atoi(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr, "memrelease_probe: unknown command %s\n", argv[1]);
  return 2;
}
