// A stand-in for the product's RTF renderer "Mirelto8.dll", for the tests
// only (it never goes into a setup pack): "DoIt" lays the RTF file out in the
// system's RichEdit control at the given width (at its widest line for a
// width of 1 or less), sizes the control to the text, has it paint itself
// into a bitmap (WM_PRINTCLIENT: the control's own printing message does
// nothing in this system's RichEdit) and writes an enhanced-metafile file
// holding that picture.
#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

HMODULE RichEdit = nullptr;
const wchar_t ParentClass[] = L"VeltrimRtfStandInParent";

// The parent hears the control's wish for a height.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == EN_REQUESTRESIZE) {
    const RECT& r = reinterpret_cast<REQRESIZE*>(lParam)->rc;
    SetWindowLongPtrW(window, GWLP_USERDATA, r.bottom - r.top);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// At most 16 MB of RTF.
bool ReadFileBytes(const char* path, std::string& bytes) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= (16 << 20);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
  }
  CloseHandle(file);
  return ok;
}

POINTL PositionOf(HWND edit, LONG index) {
  POINTL p{0, 0};
  SendMessageW(edit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), index);
  return p;
}

}  // namespace

extern "C" void WINAPI Init() {
  if (!RichEdit) RichEdit = LoadLibraryW(L"riched20.dll");
  WNDCLASSW c{};
  c.lpfnWndProc = ParentProc;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = ParentClass;
  RegisterClassW(&c);
}

extern "C" void WINAPI DoIt(const char* rtfFile, const char* outputFile, int32_t width, int32_t, uint32_t) {
  if (!RichEdit) Init();
  std::string rtf;
  if (!ReadFileBytes(rtfFile, rtf)) return;
  HWND parent = CreateWindowExW(0, ParentClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!parent) return;
  const bool natural = width <= 1;
  const int layoutWidth = natural ? 4000 : std::min(width, 20000);
  HWND edit = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD | ES_MULTILINE, 0, 0, layoutWidth, 100, parent,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!edit) {
    DestroyWindow(parent);
    return;
  }
  SendMessageW(edit, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
  SETTEXTEX text{ST_DEFAULT, CP_ACP};
  SendMessageW(edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&text), reinterpret_cast<LPARAM>(rtf.c_str()));
  const LONG length = static_cast<LONG>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
  int pictureWidth = layoutWidth;
  if (natural) {
    // The widest line: the furthest position of a character's end.
    LONG right = 1;
    for (LONG i = 0; i <= std::min<LONG>(length, 100000); ++i) right = std::max(right, PositionOf(edit, i).x);
    pictureWidth = static_cast<int>(right) + 2;
    MoveWindow(edit, 0, 0, pictureWidth, 100, FALSE);
  }
  SetWindowLongPtrW(parent, GWLP_USERDATA, 0);
  SendMessageW(edit, EM_REQUESTRESIZE, 0, 0);
  int height = static_cast<int>(GetWindowLongPtrW(parent, GWLP_USERDATA));
  if (height <= 0) height = static_cast<int>(PositionOf(edit, length).y) + 16;
  height = std::clamp(height, 1, 20000);
  MoveWindow(edit, 0, 0, pictureWidth, height, FALSE);

  // The control paints into a bitmap (its printing into a metafile device
  // context loses glyphs under Wine), and the metafile holds that picture at
  // its size.
  HDC screen = GetDC(nullptr);
  const RECT frame{0, 0, MulDiv(pictureWidth, GetDeviceCaps(screen, HORZSIZE) * 100, GetDeviceCaps(screen, HORZRES)),
                   MulDiv(height, GetDeviceCaps(screen, VERTSIZE) * 100, GetDeviceCaps(screen, VERTRES))};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pictureWidth;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP pixels = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (pixels) {
    HGDIOBJ old = SelectObject(memory, pixels);
    const RECT all{0, 0, pictureWidth, height};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SendMessageW(edit, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    GdiFlush();
    if (HDC picture = CreateEnhMetaFileA(screen, outputFile, &frame, nullptr)) {
      StretchDIBits(picture, 0, 0, pictureWidth, height, 0, 0, pictureWidth, height, bits, &info, DIB_RGB_COLORS,
                    SRCCOPY);
      DeleteEnhMetaFile(CloseEnhMetaFile(picture));
    }
    SelectObject(memory, old);
    DeleteObject(pixels);
  }
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DestroyWindow(parent);
}
