// The rich-text viewer: the system's RichEdit control, read-only by
// default, showing an RTF document. What the licence window needs of it:
// the number of paragraphs, clearing, reading RTF from a stream, selecting
// everything and copying the selection to the clipboard. A document read
// before the window exists is put into it when the window is made.
#pragma once

#include <string>

#include "classlib/TWinControl.h"

class TStream;

class TRichTextViewer : public TWinControl {
public:
  explicit TRichTextViewer(TComponent* owner);
  ~TRichTextViewer() override;
  VELTRIM_CLASS_INFO_DECL()

  // The paragraphs of the document: 0 when it is empty.
  int ItemCount() const;
  void Clear();
  // Reads the stream from its position to its end as an RTF document in
  // place of the current one. Raises EReadError (the viewer is left as it
  // was) when the bytes are not an RTF document.
  void LoadRtf(TStream& stream);
  // The document's plain text.
  std::u16string Text() const;
  void SelectAll();
  void CopyToClipboard();

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateHandleDone() override;

private:
  void StreamIn();

  bool FReadOnly = true;
  std::string FRtf;  // the document as read, for a window made later
};
