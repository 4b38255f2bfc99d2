/*
 * Keeps a frame's RTF content and the metafile rendered from it, and tracks the one rich text open
 * in the editor. LoadContent records the content change between two recorded renders, then
 * renders. RenderContent hands the content to the renderer through temporary files and resizes the
 * frame to the result while the frame is turned back to angle zero. The stored form holds the
 * content, the picture's size and the picture; loading renders again only when the picture cannot
 * be read. Two process-wide pointers hold the editing state; the destructor and
 * CloseRichTextEditor clear them.
 */
#include "TDRichText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TLayout.h"
#include "classlib/TMetafile.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "core/TStringList.h"
#include "graphics/ProductLibraries.h"
#include "odb/TODB.h"
#include "odb/TUndoRedo.h"

namespace {

// Set only through SetRichTextUnderEditing; the destructor of the rich text it names resets both,
// so neither outlives that object.
TDRichText* EditedRichText = nullptr;
HWND EditorWindow = nullptr;

// The libraries take 8-bit paths: the plain form, without the extended-length
// prefix.
std::string LibraryPath(const std::u16string& path) {
  // Only the local extended-length form is shortened: "\\?\C:\a.rtf" becomes "C:\a.rtf", while a
  // "\\?\UNC\" path is passed on whole.
  const std::u16string prefix = u"\\\\?\\";
  if (path.rfind(prefix, 0) == 0 && path.rfind(u"\\\\?\\UNC\\", 0) != 0) return WideToAnsi(path.substr(prefix.size()));
  return WideToAnsi(path);
}

// Empty content still produces a file, an empty one.
bool WriteBytes(const std::string& bytes, const std::u16string& path) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return SaveStreamToFile(stream, path);
}

void RemoveFile(const std::u16string& path) {
  if (!path.empty()) DeleteFileW(W(path));
}

// The rich-text editor library when it lies beside the executable: it
// converts content of the oldest stored form through a file, in place.
void ConvertOldContent(std::string& content) {
  // Without the library file beside the executable there is nothing to convert with, and the
  // content is kept as stored.
  const std::u16string library = ExecutableFolder() + u"\\Vardelin8.dll";
  if (GetFileAttributesW(W(library)) == INVALID_FILE_ATTRIBUTES) return;  // kept as stored
  using TUpdate = void(WINAPI*)(const char*);
  auto update = reinterpret_cast<TUpdate>(GetProcAddress(StartRichEditLibrary(), "Update"));
  if (!update) return;
  const std::u16string file = TempFileName(TempFolder(), u"vc");
  if (file.empty()) return;
  // The library rewrites the file in place; the content is replaced only when the rewritten file
  // can be read back.
  if (WriteBytes(content, file)) {
    update(LibraryPath(file).c_str());
    TMemoryStream converted;
    if (LoadFileToStream(file, converted))
      content.assign(converted.Memory(), static_cast<size_t>(converted.Size()));
  }
  // The temporary file is removed however the conversion ended.
  RemoveFile(file);
}

}  // namespace

// Four corners, no edge and a white fill; Load gives these same values to data older than version
// 68.
TDRichText::TDRichText() {
  SetPointCount(4);
  SetPenWidth(0);
  SetFillColor(0xFFFFFF);
}

TDRichText::~TDRichText() {
  if (EditedRichText == this) {
    EditedRichText = nullptr;
    EditorWindow = nullptr;
  }
}

// A stream is read from position 0, and a negative size counts as empty. Without a stream, the
// named file is deleted even when it could not be read, and the content then becomes empty.
void TDRichText::LoadContent(TStream* stream, const std::u16string& fileName) {
  std::string bytes;
  if (stream) {
    const int64_t size = stream->Size();
    stream->SetPosition(0);
    bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } else {
    TMemoryStream file;
    if (LoadFileToStream(fileName, file)) bytes.assign(file.Memory(), static_cast<size_t>(file.Size()));
    RemoveFile(fileName);
  }
  TDrawableHost* recorder = BeginChange();
  // A render is recorded on both sides of the content value. Whichever direction the history
  // replays the steps, one render comes after the content has changed back.
  if (TUndoRedo* history = HistoryOf(recorder)) {
    const auto render = [](TUndoRedo&, TDRichText* const& richText, bool) { richText->RenderContent(false); };
    history->RecordCall<TDRichText*>(this, render);
    history->RecordValue(FContent, FContent, bytes);
    history->RecordCall<TDRichText*>(this, render);
  } else {
    FContent = std::move(bytes);
  }
  RenderContent(true);
  EndChange(recorder);
}

void TDRichText::RenderContent(bool fit) {
  if (PointCount() != 4) return;
  TDrawableHost* recorder = BeginChange();
  const double angle = RotationAngle();
  double x = 0, y = 0;
  // The points are turned back to angle zero so that the corner arithmetic below works on an
  // upright rectangle. The x, y pair is only a placeholder.
  RotatePoints(x, y, recorder, -angle);
  const std::u16string folder = TempFolder();
  const std::u16string input = TempFileName(folder, u"vc");
  const std::u16string output = TempFileName(folder, u"vc");
  if (!input.empty() && !output.empty() && WriteBytes(FContent, input)) {
    // The renderer makes the output file; its absence tells that it did not.
    RemoveFile(output);
    // An empty picture asks for width 1. Otherwise the frame's unrotated width is rounded and kept
    // between 1 and INT32_MAX. Example: corners at x 10 and 130.4 give 120.
    const int32_t width =
        FImage.Empty() ? 1
                       : static_cast<int32_t>(std::clamp<int64_t>(
                             RoundHalfAway(std::fabs(GetPoint(1).X - GetPoint(0).X)), 1, INT32_MAX));
    RtfToMetafile(LibraryPath(input), LibraryPath(output), width);
    TMemoryStream picture;
    if (LoadFileToStream(output, picture)) {
      try {
        picture.SetPosition(0);
        FImage.LoadFromStream(picture);
      } catch (const Exception&) {
        // An unreadable picture leaves the previous one.
      }
    }
  }
  RemoveFile(input);
  RemoveFile(output);
  // Example: a picture 4 units high still gives a frame 10 high.
  const double height = std::max(static_cast<double>(FImage.Height()), MinimumHeight);
  const TDoublePoint p0 = GetPoint(0);
  // With fit the bottom follows the picture. Otherwise the frame only grows: for top 100 and
  // height 30, a bottom at 50 stays, and a bottom at 80 becomes 70.
  const double bottom = fit ? p0.Y - height : std::min(GetPoint(2).Y, p0.Y - height);
  SetPointY(recorder, 2, bottom);
  SetPointX(recorder, 3, p0.X);
  SetPointY(recorder, 3, bottom);
  // The same angle turns the corners back, so the frame keeps its rotation.
  RotatePoints(x, y, recorder, angle);
  EndChange(recorder);
}

void TDRichText::Draw(TLayout& layout, bool withShadow) {
  if (withShadow && Shadow()) Shadow()->Draw(layout, false);
  if (FImage.Empty() || FImage.Width() <= 0 || FImage.Height() <= 0 || PointCount() != 4) return;
  const TDoublePoint p0 = RotatePoint(GetPoint(0), Origin(), -RotationAngle());
  // The picture is drawn at its own size from the unrotated top-left corner downward, not
  // stretched to the frame.
  const TDoubleRect position{p0.X, p0.Y - FImage.Height(), p0.X + FImage.Width(), p0.Y};
  // The layout turns pictures counter-clockwise for a positive angle, the
  // drawables' angles turn clockwise.
  layout.DrawMetafile(FImage, Origin(), -RotationAngle(), position);
}

// The content entry followed by the base class's rotation-angle property.
int TDRichText::PropertyCount() const { return 2; }

void TDRichText::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  if (index == 0) {
    name = PropertyText(TranslateText("treść"_cp));
    kind = 17;
    value.clear();
  } else if (index == 1) {
    // Index 7 of the base class is the rotation angle.
    TDrawable::GetProperty(7, name, kind, value);
  }
}

void TDRichText::SetProperty(int index, const std::u16string& value) {
  // Only the angle can be set; the content entry is read-only here.
  if (index == 1) TDrawable::SetProperty(7, value);
}

// Load reads these parts in the same order: edgedable part, compressed content, width, height,
// compressed picture.
void TDRichText::Store(TODB& odb) {
  TEdgedable::Store(odb);
  TMemoryStream content;
  if (!FContent.empty()) content.WriteBuffer(FContent.data(), static_cast<int64_t>(FContent.size()));
  content.SetPosition(0);
  odb.WriteCompressed(content);
  odb.WriteInteger(FImage.Width());
  odb.WriteInteger(FImage.Height());
  TMemoryStream image;
  if (!FImage.Empty()) FImage.SaveToStream(image);
  image.SetPosition(0);
  odb.WriteCompressed(image);
}

void TDRichText::Load(TODB& odb, int classVersion) {
  TEdgedable::Load(odb, classVersion);
  // Any point count other than four is treated as damaged data.
  if (PointCount() != 4) odb.RaiseDamaged();
  if (classVersion < 68) {
    SetPenWidth(0);
    SetFillColor(0xFFFFFF);
  }
  TMemoryStream content;
  odb.ReadCompressed(content);
  FContent.assign(content.Memory(), static_cast<size_t>(content.Size()));
  // Only content stored before version 46 goes through the library's conversion.
  if (classVersion < 46 && !FContent.empty()) ConvertOldContent(FContent);
  odb.ReadInteger();  // the picture's width and height: the picture has them
  odb.ReadInteger();
  TMemoryStream image;
  odb.ReadCompressed(image);
  bool loaded = false;
  if (image.Size() > 0) {
    try {
      image.SetPosition(0);
      FImage.LoadFromStream(image);
      loaded = true;
    } catch (const Exception&) {
    }
  }
  // A picture that is missing or unreadable is rendered from the content without fitting the
  // frame.
  if (!loaded) RenderContent(false);
  // Versions 9 to 34 wrote a string list here; it is read and discarded so that the reading stays
  // aligned.
  if (classVersion >= 9 && classVersion <= 34) {
    TStringList dropped;
    odb.ReadStrings(dropped);
  }
}

// ---- The editor.

TDRichText* RichTextUnderEditing() { return EditedRichText; }
HWND RichTextEditorWindow() { return EditorWindow; }

void SetRichTextUnderEditing(TDRichText* richText, HWND editor) {
  EditedRichText = richText;
  // A null rich text clears the window as well.
  EditorWindow = richText ? editor : nullptr;
}

std::u16string RichTextEditorFile(const TDRichText& richText) {
  // The object's address is written as a decimal number, so no two live rich texts share a file.
  return TempFolder() + u"\\" + Utf8ToWide(IntToText(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&richText))));
}

void CloseRichTextEditor(TDrawableHost* control) {
  TDRichText* richText = EditedRichText;
  if (!richText) return;
  // A given control that is not this rich text's own leaves the editing open.
  if (control && control != richText->GetControl()) return;
  bool changed = false;
  // A host that opened the editor loaded its library; without it there is
  // no editor to hide or to ask.
  if (HMODULE editor = GetModuleHandleW(W(ExecutableFolder() + u"\\Vardelin8.dll"))) {
    using THide = void(WINAPI*)();
    using TNeedUpdate = uint8_t(WINAPI*)();
    if (auto hide = reinterpret_cast<THide>(reinterpret_cast<void*>(GetProcAddress(editor, "HideEditor")))) hide();
    if (auto needUpdate = reinterpret_cast<TNeedUpdate>(reinterpret_cast<void*>(GetProcAddress(editor, "NeedUpdate"))))
      changed = needUpdate() != 0;
  }
  // A null stream makes LoadContent read the editor's file and then delete it.
  if (changed) richText->LoadContent(nullptr, RichTextEditorFile(*richText));
  // Recorded even when nothing changed, so that undo and redo tell the root it has changed.
  if (TDrawableHost* host = richText->GetControl(); host && host->HistoryRecording())
    host->History().RecordCall<TDrawable*>(richText->GetRoot(),
                                           [](TUndoRedo&, TDrawable* const& root, bool) { root->Changed(); });
  EditedRichText = nullptr;
  EditorWindow = nullptr;
}
