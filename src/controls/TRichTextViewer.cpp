/*
 * Wraps a RichEdit 2.0 window as a control. CreateParams loads the library and picks the system
 * window class, and CreateHandleDone applies the colour and read-only state and streams in any RTF
 * kept in FRtf. LoadRtf reads and checks the bytes into FRtf before it touches the window, so a
 * stream that is refused leaves the old document in place. Text, ItemCount, SelectAll and
 * CopyToClipboard make the window first when needed and query it by message.
 */
#include "TRichTextViewer.h"

#include <windows.h>
#include <richedit.h>

#include <algorithm>

#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TStream.h"

VELTRIM_CLASS_INFO_IMPL(TRichTextViewer, TWinControl, [](TPublisher<TRichTextViewer>& p) {
  p.Ord("ReadOnly", TPropKind::Boolean, [](TRichTextViewer& v) { return v.ReadOnly(); },
        [](TRichTextViewer& v, int64_t value) { v.SetReadOnly(value != 0); }, 1);
})

namespace {

// The system's RichEdit library, loaded once for the process.
bool RichEditLoaded() {
  // A static local, so LoadLibraryW runs on the first call only and later calls return the same
  // answer.
  static const bool loaded = LoadLibraryW(W(u"riched20.dll")) != nullptr;
  return loaded;
}

struct TStreamInSource {
  const std::string* Bytes;
  size_t Offset;
};

// The EM_STREAMIN callback copies up to `wanted` bytes from Offset and advances it. Once every
// byte is out it reports 0 bytes done, which ends the stream: 10000 bytes asked for 4096 at a time
// go out as 4096, 4096, 1808, then 0.
DWORD CALLBACK ReadRtfChunk(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* done) {
  auto* source = reinterpret_cast<TStreamInSource*>(cookie);
  const size_t left = source->Bytes->size() - source->Offset;
  // A negative `wanted` counts as 0.
  const size_t count = std::min(left, static_cast<size_t>(std::max<LONG>(wanted, 0)));
  std::copy_n(source->Bytes->data() + source->Offset, count, buffer);
  source->Offset += count;
  *done = static_cast<LONG>(count);
  return 0;
}

// An RTF document begins with "{\rtf", perhaps after blanks.
bool LooksLikeRtf(const std::string& bytes) {
  const size_t start = bytes.find_first_not_of(" \t\r\n");
  // When fewer than five characters remain after `start`, compare sees a shorter text and fails,
  // so "  {\rt" is refused without reading past the end.
  return start != std::string::npos && bytes.compare(start, 5, "{\\rtf") == 0;
}

}  // namespace

TRichTextViewer::TRichTextViewer(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 200, 120);
  SetTabStop(true);
  SetColor(clWhite);
}

TRichTextViewer::~TRichTextViewer() = default;

void TRichTextViewer::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  RichEditLoaded();
  params.WinClassName = u"RichEdit20W";
  params.SystemClass = true;
  params.Style |= WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_SAVESEL;
  // Read-only is set in the style at creation; CreateHandleDone also sends EM_SETREADONLY with the
  // same state.
  if (FReadOnly) params.Style |= ES_READONLY;
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TRichTextViewer::CreateHandleDone() {
  // Only the low 24 bits of Color() go to the control as the background COLORREF.
  SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(Color() & 0xFFFFFF));
  SendMessageW(FHandle, EM_SETREADONLY, FReadOnly ? TRUE : FALSE, 0);
  if (!FRtf.empty()) StreamIn();
}

void TRichTextViewer::SetReadOnly(bool value) {
  FReadOnly = value;
  if (HandleAllocated()) SendMessageW(FHandle, EM_SETREADONLY, value ? TRUE : FALSE, 0);
}

void TRichTextViewer::StreamIn() {
  TStreamInSource source{&FRtf, 0};
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = ReadRtfChunk;
  SendMessageW(FHandle, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  // After the stream-in, the caret goes to the start and the view scrolls to it, so the document
  // shows from its top.
  SendMessageW(FHandle, EM_SETSEL, 0, 0);
  SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
}

void TRichTextViewer::LoadRtf(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  // A licence is a few hundred kilobytes at most.
  if (left < 0 || left > 64 * 1024 * 1024) throw EReadError("Dane w nieznanym formacie lub uszkodzone."_cp);
  std::string bytes(static_cast<size_t>(left), '\0');
  if (left > 0) stream.ReadBuffer(bytes.data(), left);
  if (!LooksLikeRtf(bytes)) throw EReadError("Dane w nieznanym formacie lub uszkodzone."_cp);
  FRtf = std::move(bytes);
  if (HandleAllocated()) StreamIn();
}

void TRichTextViewer::Clear() {
  FRtf.clear();
  if (HandleAllocated()) SetWindowTextW(FHandle, W(u""));
}

std::u16string TRichTextViewer::Text() const {
  // The text lives only in the window, so the window is made here if it does not exist yet.
  if (!HandleAllocated()) HandleNeeded();
  // Code page 1200 asks for UTF-16, so the count is in char16_t units. The buffer gets one extra
  // unit for the terminating null, and the string is then cut to the count the control reports as
  // copied.
  GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
  const LRESULT count = SendMessageW(FHandle, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  if (count <= 0) return {};
  std::u16string text(static_cast<size_t>(count) + 1, u'\0');
  GETTEXTEX get{};
  get.cb = static_cast<DWORD>(text.size() * sizeof(char16_t));
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  const LRESULT got = SendMessageW(FHandle, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
  return text;
}

int TRichTextViewer::ItemCount() const {
  const std::u16string text = Text();
  if (text.empty()) return 0;
  // Counts the paragraphs as the \r marks plus one, less one when the text ends in \r. So "a\rb"
  // gives 2, and "a\rb\r" also gives 2.
  int paragraphs = 1;
  for (char16_t c : text)
    if (c == u'\r') ++paragraphs;
  if (text.back() == u'\r') --paragraphs;
  return paragraphs;
}

void TRichTextViewer::SelectAll() {
  HandleNeeded();
  // A selection from 0 to -1 selects the whole text.
  SendMessageW(FHandle, EM_SETSEL, 0, -1);
}

void TRichTextViewer::CopyToClipboard() {
  HandleNeeded();
  SendMessageW(FHandle, WM_COPY, 0, 0);
}
