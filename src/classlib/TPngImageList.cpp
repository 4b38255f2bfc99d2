/*
 * Publishes the PNG collections for form streaming and gives them their behaviour. Each item keeps
 * its decoded picture alongside the bytes it came from, so streaming writes those bytes back
 * unchanged. A registration object gives the items class count, read, add and clear functions for
 * the streaming code. Both components publish their items as a collection property.
 */
#include "TPngImageList.h"

#include <cctype>

#include "TCanvas.h"

VELTRIM_CLASS_INFO_IMPL(TPngImageCollectionItem, TPersistent, [](TPublisher<TPngImageCollectionItem>& p) {
  p.Color("Background", [](TPngImageCollectionItem& i) { return i.Background; },
          [](TPngImageCollectionItem& i, int64_t v) { i.Background = static_cast<TColor>(v); }, clWindow);
  p.String("Name", [](TPngImageCollectionItem& i) { return i.Name; }, [](TPngImageCollectionItem& i, const std::string& v) { i.Name = v; })
      .Stored = [](TObject* o) { return !static_cast<TPngImageCollectionItem*>(o)->Name.empty(); };
  // Reading the property writes the stored bytes; setting it decodes them through SetData.
  p.Binary("PngImage", [](TPngImageCollectionItem& i) { return i.Data(); }, [](TPngImageCollectionItem& i, const std::string& v) { i.SetData(v); });
}, false)

void TPngImageCollectionItem::SetData(const std::string& bytes) {
  // Decoding comes first, so a failure throws before FData changes and the picture and bytes stay
  // matched.
  FImage.LoadFromBytes(bytes);
  FData = bytes;
}

VELTRIM_CLASS_INFO_IMPL(TPngImageCollectionItems, TPersistent, nullptr, false)

TPngImageCollectionItem* TPngImageCollectionItems::Add() {
  FItems.push_back(std::make_unique<TPngImageCollectionItem>());
  return FItems.back().get();
}

int TPngImageCollectionItems::AddPng(const std::string& bytes, const std::string& name) {
  // The item is built and loaded before it joins FItems, so bytes that fail to decode add nothing
  // and the error passes on.
  auto item = std::make_unique<TPngImageCollectionItem>();
  item->SetData(bytes);
  item->Name = name;
  FItems.push_back(std::move(item));
  return Count() - 1;
}

namespace {
// Each of the two publishers below holds a function-local instance, so this setup runs when either
// publisher runs. A second run sets the same functions again.
struct TCollectionRegistration {
  TCollectionRegistration() {
    TPngImageCollectionItems::StaticClass().Collection = TCollectionAccess{
        [](TObject* c) { return static_cast<TPngImageCollectionItems*>(c)->Count(); },
        [](TObject* c, int i) -> TObject* { return static_cast<TPngImageCollectionItems*>(c)->Items(i); },
        [](TObject* c) -> TObject* { return static_cast<TPngImageCollectionItems*>(c)->Add(); },
        [](TObject* c) { static_cast<TPngImageCollectionItems*>(c)->Clear(); }};
  }
};
}  // namespace

VELTRIM_CLASS_INFO_IMPL(TPngImageList, TComponent, [](TPublisher<TPngImageList>& p) {
  static TCollectionRegistration registration;
  p.Int("Height", [](TPngImageList& l) { return l.Height(); }, [](TPngImageList& l, int64_t v) { l.SetHeight(static_cast<int>(v)); }, 16);
  p.Object("PngImages", [](TPngImageList& l) { return &l.PngImages(); }, TPropKind::Collection);
  p.Int("Width", [](TPngImageList& l) { return l.Width(); }, [](TPngImageList& l, int64_t v) { l.SetWidth(static_cast<int>(v)); }, 16);
})

TPngImageList::TPngImageList(TComponent* owner) : TComponent(owner) {}

int TPngImageList::AddPng(const std::string& bytes, const std::string& name) { return FImages.AddPng(bytes, name); }

void TPngImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  // An index out of range draws nothing. The picture is drawn at its own size, not at the list's
  // Width × Height.
  if (index < 0 || index >= FImages.Count()) return;
  FImages.Items(index)->PngImage().Draw(canvas, x, y);
}

VELTRIM_CLASS_INFO_IMPL(TPngImageCollection, TComponent, [](TPublisher<TPngImageCollection>& p) {
  static TCollectionRegistration registration;
  p.Object("Items", [](TPngImageCollection& c) { return &c.Items(); }, TPropKind::Collection);
})

TPngImageCollection::TPngImageCollection(TComponent* owner) : TComponent(owner) {}

const TPngImage* TPngImageCollection::Image(int index) const {
  if (index < 0 || index >= FItems.Count()) return nullptr;
  return &FItems.Items(index)->PngImage();
}

int TPngImageCollection::IndexOfName(const std::string& name) const {
  // Names are compared after upper-casing each byte, so "Save" matches "SAVE". With duplicate
  // names, the first match wins.
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string key = upper(name);
  for (int i = 0; i < FItems.Count(); ++i)
    if (upper(FItems.Items(i)->Name) == key) return i;
  return -1;
}

int TPngImageCollection::AddPng(const std::string& bytes, const std::string& name) { return FItems.AddPng(bytes, name); }
