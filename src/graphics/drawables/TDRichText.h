// A frame showing formatted text: its content is an RTF document that the
// product's renderer library turns into a metafile of the frame's width; the
// frame draws that picture at its own size, turned with the frame. Points 0
// to 3 are the corners (top-left, top-right, bottom-right, bottom-left)
// before rotation.
//
// Rendering writes the content into a temporary file and asks the renderer
// for a metafile file (RtfToMetafile); without the library, or when it makes
// no readable file, the picture stays as it was. The frame is at least 10
// units high and grows to the picture (shrinking only when fitted).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "TEdgedable.h"
#include "classlib/TMetafile.h"

class TStream;

class TDRichText : public TSerializeableOf<TDRichText, TEdgedable> {
public:
  static const char* StaticClassName() { return "TDRichText"; }
  // The least height of a frame, in world units.
  static constexpr double MinimumHeight = 10;

  TDRichText();
  ~TDRichText() override;

  // The content becomes the stream's bytes (from its start) or, without a
  // stream, the file's (the file is then deleted); recorded with a render
  // before and after it, so that undoing and redoing render again. Then the
  // content is rendered with the frame fitted to it.
  void LoadContent(TStream* stream, const std::u16string& fileName);
  // Renders the content into the picture (see the class comment); with fit
  // the frame takes the picture's height, otherwise it only grows.
  void RenderContent(bool fit);

  const std::string& Content() const { return FContent; }
  TMetafile& Image() { return FImage; }

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void Draw(TLayout& layout, bool withShadow) override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;

private:
  TMetafile FImage;
  std::string FContent;  // the RTF document's bytes
};

// The rich text being edited in the product's rich-text editor library and
// the editor's window, process-wide. Only a host that opened the editor sets
// it; a rich text that goes away clears it.
TDRichText* RichTextUnderEditing();
HWND RichTextEditorWindow();
void SetRichTextUnderEditing(TDRichText* richText, HWND editor);
// The temporary file through which the editor hands back the edited content:
// the temporary folder, a backslash and the rich text's number.
std::u16string RichTextEditorFile(const TDRichText& richText);
// Ends the editing: nothing without a rich text under editing or when a
// control is given that is not the rich text's. Otherwise the editor is
// hidden and, when it says the content changed, the content is loaded from
// the editor's file; a call of the root's Changed is recorded, and the
// reference is cleared. The editor is asked only when its library is
// loaded already (it is, when a host opened the editor).
void CloseRichTextEditor(TDrawableHost* control);
