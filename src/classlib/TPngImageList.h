// PNG pictures kept in forms. A collection item has a name, a background
// colour and the PNG bytes of its picture. TPngImageList holds pictures of
// one size (Width × Height) as its PngImages; TPngImageCollection holds
// pictures of any sizes as its Items, and controls refer to it by name from
// their streams (a button's ImagesPng).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GraphicsTypes.h"
#include "TComponent.h"
#include "TPngImage.h"

class TCanvas;

class TPngImageCollectionItem : public TPersistent {
public:
  VELTRIM_CLASS_INFO_DECL()
  std::string Name;
  TColor Background = clWindow;
  TPngImage& PngImage() { return FImage; }
  const TPngImage& PngImage() const { return FImage; }
  // The PNG bytes as stored (re-encoded only when the picture was set from
  // pixels).
  const std::string& Data() const { return FData; }
  void SetData(const std::string& bytes);

private:
  TPngImage FImage;
  std::string FData;
};

class TPngImageCollectionItems : public TPersistent {
public:
  VELTRIM_CLASS_INFO_DECL()
  int Count() const { return static_cast<int>(FItems.size()); }
  TPngImageCollectionItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TPngImageCollectionItem* Add();
  // Adds a picture from PNG bytes; nothing is added when they are no
  // readable picture (the error passes on).
  int AddPng(const std::string& bytes, const std::string& name);
  void Clear() { FItems.clear(); }
  void Delete(int index) { FItems.erase(FItems.begin() + index); }

private:
  std::vector<std::unique_ptr<TPngImageCollectionItem>> FItems;
};

class TPngImageList : public TComponent {
public:
  explicit TPngImageList(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  int Width() const { return FWidth; }
  void SetWidth(int v) { FWidth = v; }
  int Height() const { return FHeight; }
  void SetHeight(int v) { FHeight = v; }
  TPngImageCollectionItems& PngImages() { return FImages; }
  int Count() const { return FImages.Count(); }
  // Adds a picture from PNG bytes; returns its index.
  int AddPng(const std::string& bytes, const std::string& name = {});
  // Draws picture `index` with its alpha; nothing for an index out of range.
  void Draw(TCanvas& canvas, int x, int y, int index) const;

private:
  int FWidth = 16, FHeight = 16;
  TPngImageCollectionItems FImages;
};

class TPngImageCollection : public TComponent {
public:
  explicit TPngImageCollection(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  TPngImageCollectionItems& Items() { return FItems; }
  const TPngImageCollectionItems& Items() const { return FItems; }
  int Count() const { return FItems.Count(); }
  // The picture of item `index`, or none for an index out of range.
  const TPngImage* Image(int index) const;
  // The index of the item with this name (case-insensitive), or -1.
  int IndexOfName(const std::string& name) const;
  // Adds a picture from PNG bytes (EPngError for bytes that are no readable
  // PNG picture: nothing is added); returns its index.
  int AddPng(const std::string& bytes, const std::string& name = {});

private:
  TPngImageCollectionItems FItems;
};
