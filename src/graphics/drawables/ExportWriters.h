// The writers that the HTML, SVG and DXF exports of the drawables append to,
// one piece per call. Each carries what its export needs beside the text:
// the pixel mapping of the exported view (SVG, HTML) or the scale of the
// coordinates (DXF). Needs no system call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LayoutMapping.h"

class TExportWriter {
public:
  virtual ~TExportWriter() = default;
  // Appends a piece of text exactly as given.
  void Write(const std::string& text) { FText += text; }
  const std::string& Text() const { return FText; }
  void Clear() { FText.clear(); }

private:
  std::string FText;
};

// Markup with attribute values and texts escaped.
class TXmlWriter : public TExportWriter {
public:
  // "&", "<", ">", '"' and "'" as entities; control characters other than
  // tab, line feed and carriage return are dropped (XML has no form for them).
  static std::string Escape(const std::string& text);
  void WriteEscaped(const std::string& text) { Write(Escape(text)); }
};

// Elements of drawables mapped through a layout's mapping, static or in the
// timed script form that wraps every element into a script function (slide
// shows): what the SVG and the HTML exports share.
class TMappedWriter : public TXmlWriter {
public:
  TLayoutMapping Mapping;
  bool TimedScript = false;
  int SlideNumber = 0;
  // The host's export name prefix and whether its "SlideFade" setting is set.
  std::string NamePrefix;
  bool SlideFade = false;
  bool TimingFlag1 = false, TimingFlag2 = false;
  // Where exported image files go, and the prefix of their addresses.
  std::u16string Folder;
  std::string AddressPrefix;
  // The start calls of the timed form, one per element.
  std::vector<std::string> StartCalls;
};

// SVG elements.
class TSvgWriter : public TMappedWriter {
public:
  // A whole document of the elements written so far, sized to the mapping.
  std::string Document() const;
};

// HTML elements; the images go into a folder beside the page.
class THtmlWriter : public TMappedWriter {
public:
  // A whole page of the elements written so far.
  std::string Document(const std::string& title) const;
};

// DXF group codes and values, one per line.
class TDxfWriter : public TExportWriter {
public:
  // Coordinates are multiplied by it.
  double Scale = 1.0;
  void Group(int code, const std::string& value);
  // A coordinate, scaled, with four decimals.
  void Coordinate(int code, double value);

  // A whole drawing: the header, a layer table with the given layers and the
  // entities written so far.
  std::string Document(const std::vector<std::string>& layers) const;
};
