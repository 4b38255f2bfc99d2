/*
 * Builds export text by appending to one string per writer. The Document methods wrap what was
 * written into a whole SVG, HTML or DXF file without changing the writer, so every piece must be
 * written before Document is called.
 */
#include "ExportWriters.h"

#include <initializer_list>

#include "common/Numbers.h"

std::string TXmlWriter::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Bytes from 0x80 up pass through one by one, so multibyte UTF-8 sequences come out unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out.push_back(c);
    }
  }
  return out;
}

std::string TSvgWriter::Document() const {
  const std::string w = IntToText(Mapping.Width), h = IntToText(Mapping.Height);
  // The width and height equal the viewBox, so one user unit is one mapped pixel; Text() goes in
  // exactly as written.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + w +
         "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">" + Text() + "</svg>\n";
}

std::string THtmlWriter::Document(const std::string& title) const {
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escape(title) +
                     "</title></head>\n<body style=\"margin:0\">\n<div style=\"position:relative;width:" +
                     IntToText(Mapping.Width) + "px;height:" + IntToText(Mapping.Height) + "px\">" + Text() +
                     "</div>\n";
  if (!StartCalls.empty()) {
    page += "<script>";
    // The calls are joined with nothing between them inside one script element, and the element is
    // written only when there is at least one call.
    for (const std::string& call : StartCalls) page += call;
    page += "</script>\n";
  }
  return page + "</body></html>\n";
}

void TDxfWriter::Group(int code, const std::string& value) { Write(IntToText(code) + "\n" + value + "\n"); }

void TDxfWriter::Coordinate(int code, double value) { Group(code, FloatText(4, value * Scale)); }

namespace {

struct TDxfGroup {
  int Code;
  const char* Value;
};

void WriteGroups(TDxfWriter& writer, std::initializer_list<TDxfGroup> groups) {
  for (const TDxfGroup& g : groups) writer.Group(g.Code, g.Value);
}

}  // namespace

std::string TDxfWriter::Document(const std::vector<std::string>& layers) const {
  // A fresh writer holds the file, so this writer's entity text is copied in untouched and the
  // method can stay const.
  TDxfWriter d;
  WriteGroups(d, {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
                  {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}});
  // The table's count group comes before its entries, and each layer then gets the same three
  // fixed groups.
  d.Group(70, IntToText(static_cast<int64_t>(layers.size())));
  for (const std::string& layer : layers) {
    d.Group(0, "LAYER");
    d.Group(2, layer);
    WriteGroups(d, {{70, "0"}, {62, "7"}, {6, "CONTINUOUS"}});
  }
  WriteGroups(d, {{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
  d.Write(Text());
  WriteGroups(d, {{0, "ENDSEC"}, {0, "EOF"}});
  return d.Text();
}
