#include "TPngImageList.h"

#include "TCanvas.h"

VELTRIM_CLASS_INFO_IMPL(TPngImageCollectionItem, TPersistent, [](TPublisher<TPngImageCollectionItem>& p) {
  p.Color("Background", [](TPngImageCollectionItem& i) { return i.Background; },
          [](TPngImageCollectionItem& i, int64_t v) { i.Background = static_cast<TColor>(v); }, clWindow);
  p.String("Name", [](TPngImageCollectionItem& i) { return i.Name; }, [](TPngImageCollectionItem& i, const std::string& v) { i.Name = v; })
      .Stored = [](TObject* o) { return !static_cast<TPngImageCollectionItem*>(o)->Name.empty(); };
  p.Binary("PngImage", [](TPngImageCollectionItem& i) { return i.Data(); }, [](TPngImageCollectionItem& i, const std::string& v) { i.SetData(v); });
}, false)

void TPngImageCollectionItem::SetData(const std::string& bytes) {
  FImage.LoadFromBytes(bytes);
  FData = bytes;
}

VELTRIM_CLASS_INFO_IMPL(TPngImageCollection, TPersistent, nullptr, false)

TPngImageCollectionItem* TPngImageCollection::Add() {
  FItems.push_back(std::make_unique<TPngImageCollectionItem>());
  return FItems.back().get();
}

namespace {
struct TCollectionRegistration {
  TCollectionRegistration() {
    TPngImageCollection::StaticClass().Collection = TCollectionAccess{
        [](TObject* c) { return static_cast<TPngImageCollection*>(c)->Count(); },
        [](TObject* c, int i) -> TObject* { return static_cast<TPngImageCollection*>(c)->Items(i); },
        [](TObject* c) -> TObject* { return static_cast<TPngImageCollection*>(c)->Add(); },
        [](TObject* c) { static_cast<TPngImageCollection*>(c)->Clear(); }};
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

int TPngImageList::AddPng(const std::string& bytes, const std::string& name) {
  TPngImageCollectionItem* item = FImages.Add();
  try {
    item->SetData(bytes);
  } catch (...) {
    // A picture that cannot be read is not added.
    FImages.Delete(FImages.Count() - 1);
    throw;
  }
  item->Name = name;
  return FImages.Count() - 1;
}

void TPngImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  if (index < 0 || index >= FImages.Count()) return;
  FImages.Items(index)->PngImage().Draw(canvas, x, y);
}
