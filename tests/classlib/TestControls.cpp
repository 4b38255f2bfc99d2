/*
 * Registers the published properties, component fields and event methods of the test classes, so
 * that the "TPF0" reader and writer can find them by name. It also implements the boxes' painting,
 * message recording and PNG-collection link, plus two helpers that run a component through a
 * memory stream. The event handlers of TStreamTestForm only count calls and keep the sender, which
 * tests read after clicking. Each form's class block calls StaticClass on the control classes its
 * stream names, so they are defined before reading.
 */
#include "TestControls.h"

#include <algorithm>

#include "classlib/FormStreaming.h"
#include "classlib/TApplication.h"
#include "core/TMemoryStream.h"

VELTRIM_CLASS_INFO_IMPL(TTestBox, TCustomControl, [](TPublisher<TTestBox>& p) {
  p.WideString("Label", [](TTestBox& b) { return b.Label; }, [](TTestBox& b, const std::u16string& v) { b.Label = v; });
  p.Float("Ratio", [](TTestBox& b) { return b.Ratio; }, [](TTestBox& b, double v) { b.Ratio = v; });
  p.Strings("Lines", [](TTestBox& b) { return b.Lines; }, [](TTestBox& b, const std::vector<std::string>& v) { b.Lines = v; });
})

TTestBox::TTestBox(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 50, 30); }

// Counts how often msg appears in Notes; zero for a message never received.
int TTestBox::CountOf(UINT msg) const { return static_cast<int>(std::count(Notes.begin(), Notes.end(), msg)); }

void TTestBox::WndProc(TMessage& m) {
  // Only the 100 codes from CM_BASE are noted, and every message still reaches the base handler,
  // so recording never changes behaviour.
  if (m.Msg >= CM_BASE && m.Msg < CM_BASE + 100) Notes.push_back(m.Msg);
  TCustomControl::WndProc(m);
}

// Fills first, then clears the brush so Rectangle draws only the black frame over the fill; the
// screenshot test compares exactly these boxes, frames and label.
void TTestBox::Paint() {
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(ClientRect());
  Canvas().Pen().SetColor(clBlack);
  Canvas().Brush().SetStyle(TBrushStyle::bsClear);
  Canvas().Rectangle(ClientRect());
  Canvas().TextOut(6, 6, Label);
}

VELTRIM_CLASS_INFO_IMPL(TStreamTestForm, TForm, [](TPublisher<TStreamTestForm>& p) {
  TTestBox::StaticClass();  // the class the stream names
  p.Field("TopBox", &TStreamTestForm::TopBox);
  p.Field("LeftBox", &TStreamTestForm::LeftBox);
  p.Field("ClientBox", &TStreamTestForm::ClientBox);
  p.Field("InnerBox", &TStreamTestForm::InnerBox);
  p.Field("BoxMenu", &TStreamTestForm::BoxMenu);
  p.Field("OpenItem", &TStreamTestForm::OpenItem);
  p.Field("CloseItem", &TStreamTestForm::CloseItem);
  p.Field("Ticker", &TStreamTestForm::Ticker);
  p.Field("Actions", &TStreamTestForm::Actions);
  p.Field("BrowseAction", &TStreamTestForm::BrowseAction);
  p.Field("Images", &TStreamTestForm::Images);
  p.Method("FormCreate", &TStreamTestForm::FormCreate);
  p.Method("BoxClick", &TStreamTestForm::BoxClick);
  p.Method("MenuClick", &TStreamTestForm::MenuClick);
  p.Method("MenuPopup", &TStreamTestForm::MenuPopup);
  p.Method("TickerTimer", &TStreamTestForm::TickerTimer);
})

void TStreamTestForm::FormCreate(TObject*) { ++Created; }
void TStreamTestForm::BoxClick(TObject* sender) {
  ++BoxClicks;
  LastSender = sender;
}
void TStreamTestForm::MenuClick(TObject* sender) {
  ++MenuClicks;
  LastSender = sender;
}
void TStreamTestForm::MenuPopup(TObject*) { ++Popups; }
void TStreamTestForm::TickerTimer(TObject*) { ++Ticks; }

VELTRIM_CLASS_INFO_IMPL(TShotForm, TForm, [](TPublisher<TShotForm>& p) {
  TTestBox::StaticClass();
  p.Field("Header", &TShotForm::Header);
  p.Field("Body", &TShotForm::Body);
})

VELTRIM_CLASS_INFO_IMPL(TIconBox, TTestBox, [](TPublisher<TIconBox>& p) {
  p.template Component<TPngImageCollection>("ImagesPng", [](TIconBox& b) { return b.ImagesPng(); },
                                            [](TIconBox& b, TPngImageCollection* v) { b.SetImagesPng(v); });
})

TIconBox::TIconBox(TComponent* owner) : TTestBox(owner) { SetWideTexts(true); }

// Setting the same collection again returns early; otherwise the old collection's free notice is
// dropped before the new one registers, so freeing the old one no longer reaches this box.
void TIconBox::SetImagesPng(TPngImageCollection* images) {
  if (images == FImagesPng) return;
  if (FImagesPng) FImagesPng->RemoveFreeNotification(this);
  FImagesPng = images;
  if (images) images->FreeNotification(this);
}

// Records the move, then lets the base class do it, so a test sees each BringToFront (true) or
// SendToBack (false).
void TIconBox::SetZOrder(bool topMost) {
  ZOrderMoves.push_back(topMost);
  TTestBox::SetZOrder(topMost);
}

// Clears the pointer when the named collection is freed, so ImagesPng returns null afterwards.
void TIconBox::Notification(TComponent* component, TOperation operation) {
  TTestBox::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FImagesPng) FImagesPng = nullptr;
}

VELTRIM_CLASS_INFO_IMPL(TImagesTestForm, TForm, [](TPublisher<TImagesTestForm>& p) {
  TIconBox::StaticClass();
  TPngImageCollection::StaticClass();
  p.Field("IconBox", &TImagesTestForm::IconBox);
  p.Field("Icons", &TImagesTestForm::Icons);
})

std::string Written(TComponent* root) {
  TMemoryStream stream;
  WriteComponent(stream, root);
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

// WriteBuffer leaves the position at the end, so it is reset to 0 before ReadComponent reads.
void ReadInto(TComponent* root, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  ReadComponent(stream, root);
}
